#!/usr/bin/env python3
# Writes presentation documents by hand, with every element and attribute a
# presentation document holds, in the form the system writes them back
# (values it writes canonically, elements in its order).
#   python3 presentation_document.py document OUT     one document
#   python3 presentation_document.py package OUT      a package whose sheet
#       and model sections each hold a presentation resource
#   python3 presentation_document.py shape A B        exit 0 when the two
#       documents hold the same tree, read without namespace processing
#   python3 presentation_document.py packages A B     exit 0 when the two
#       packages hold presentation documents of the same trees
import sys
import zipfile
import xml.parsers.expat
from xml.sax.saxutils import quoteattr


def element(name, attributes=(), children=()):
    text = "<" + name + "".join(" %s=%s" % (k, quoteattr(v)) for k, v in attributes)
    children = list(children)
    if not children:
        return text + "/>"
    return text + ">" + "".join(children) + "</" + name + ">"


def camera(x, perspective, smooth):
    values = [("positionX", x), ("positionY", "2"), ("positionZ", "3"), ("targetX", "0"), ("targetY", "0"),
              ("targetZ", "-1.5"), ("upVectorX", "0"), ("upVectorY", "1"), ("upVectorZ", "0"),
              ("fieldWidth", "10"), ("fieldHeight", "7.5"),
              ("projectionType", "Perspective" if perspective else "Orthographic"),
              ("smoothTransition", "true" if smooth else "false")]
    return element("Camera", values)


def scene(tag):
    matrix = " ".join(str(v) for v in [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5, -4, 0.25, 1])
    colour = element("Color", [("mask", "4788"), ("gloss", "0.25"), ("index", "3")], [
        element("Channels", [], [
            element("Channel", [("type", "diffuse"), ("name", "wood")]),
            element("Channel", [("type", "specular"), ("red", "0.5"), ("green", "0"), ("blue", "1")]),
            element("Channel", [("type", "emission"), ("red", "0.125"), ("green", "0.75"), ("blue", "0")]),
            element("Channel", [("type", "environment"), ("name", "sky")]),
            element("Channel", [("type", "bump"), ("name", "grain")]),
        ]),
        element("UserAttributes", [("x:tag", tag), ("y:note", "a & b")]),
    ])
    planes = element("CuttingPlane", [("count", "2")], [element("Planes", [], [
        element("Plane", [("a", "1"), ("b", "0"), ("c", "0"), ("d", "-2.5")]),
        element("Plane", [("a", "0"), ("b", "0"), ("c", "1"), ("d", "0")]),
    ])])
    return element("ModelScene", [], [
        camera("1", True, True),
        element("InstanceAttributes", [("id", "inst-1")], [
            colour,
            element("ModellingMatrix", [("elements", matrix)]),
            element("TextureMatrix", [("elements", matrix)], [element("UserAttributes", [("x:tex", "uv")])]),
            element("Visibility", [("mask", "131"), ("value", "3")]),
            element("InstanceVisibility", [("state", "off")]),
            element("InstanceTransparency", [("state", "on")]),
            element("GeometricVariation", [("index", "2")]),
            element("AttributeLock", [("type", "Color")]),
            element("AttributeUnlock", [("type", "TextureMatrix")]),
        ]),
        element("DisplayMode", [("mode", "Edges")]),
        planes,
        element("InstanceAttributes", [("id", "inst-2")], [element("AttributeLock", [("type", "Visibility")])]),
        element("CuttingPlane", [("count", "0")], [element("Planes")]),
        camera("-4", False, False),
    ])


def document(label):
    model_view = element("ModelViewNode", [
        ("xmlns:x", "urn:example:x"), ("xmlns:y", "urn:example:y"), ("resetFlags", "5"),
        ("contentElementRefs", "e1 e2 "), ("resourceURI", "section=s&resource=r"), ("uri", "view://saved"),
        ("id", "mv1"), ("label", "Saved \u00e9 view"), ("hidden", "true"), ("defaultIconURI", "icon.png")], [
        element("Nodes", [], [element("Node", [("id", "mv1-child"), ("label", "Inside")])]),
        element("PropertyReferenceURIs", [], [
            element("PropertyReferenceURI", [("propertyReferenceID", "r1"), ("uri", "mv-one")])]),
        scene("first"),
    ])
    empty_view = element("ModelViewNode", [("id", "mv2"), ("label", "Empty")], [element("ModelScene")])
    reference = element("ReferenceNode", [
        ("contentElementRefs", "e3 "), ("uri", "http://example.invalid/?a=1&b=2"), ("id", "n1"),
        ("label", "Top"), ("exclusivity", "true"), ("activeIconURI", "a.png"), ("expandedIconURI", "e.png")], [
        element("Nodes", [], [element("Node", [("id", "n2"), ("label", "Child <1>")], [
            element("Nodes", [], [element("Node", [("id", "n3"), ("label", "Grandchild")])])])]),
        element("PropertyReferenceURIs", [], [
            element("PropertyReferenceURI", [("propertyReferenceID", "r1"), ("uri", "one")]),
            element("PropertyReferenceURI", [("propertyReferenceID", "r2"), ("uri", "two")])]),
    ])
    view = element("View", [("id", "v1"), ("label", "Parts"), ("schemaId", "sc"),
                            ("useDefaultPropertyIfMissing", "true"), ("hidden", "true")], [
        element("PropertyReferences", [], [
            element("PropertyReference", [("id", "r1"), ("setId", "s"), ("name", "width"), ("category", "size"),
                                          ("label", "W")]),
            element("PropertyReference", [("id", "r2"), ("name", "height")]),
        ]),
        element("Nodes", [], [reference, model_view, empty_view]),
    ])
    second = element("Presentation", [("id", "p2"), ("label", "Second")], [
        element("Views", [], [element("View", [("id", "v2"), ("label", "Plain")])])])
    return element("ContentPresentation", [("xmlns:q", "urn:example:q"), ("version", "1.0")], [
        element("Presentations", [], [
            element("Presentation", [("id", "p1"), ("label", label)], [element("Views", [], [view])]),
            second,
        ])])


def shape_of(data):
    stack = [("", {}, [])]

    def start(name, attributes):
        stack.append((name, attributes, []))

    def end(name):
        done = stack.pop()
        stack[-1][2].append(done)

    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.Parse(data, True)
    return stack[0][2]


def shape(path):
    with open(path, "rb") as f:
        return shape_of(f.read())


def presentation_shapes(path):
    # The package header goes before the archive, which zipfile finds from its end.
    with zipfile.ZipFile(path) as z:
        documents = [z.read(name) for name in z.namelist()]
    return sorted(repr(shape_of(d)) for d in documents if d.startswith(b"<ContentPresentation"))


DESCRIPTOR_SHEET = (
    '<rIrez:Page xmlns:rIrez="KVX-rIrez:1.2" version="1.2" name="One" plotOrder="1">'
    '<rIrez:Resources>'
    '<rIrez:ContentPresentationResource role="content presentation" mime="text/xml" href="S\\cp.xml"'
    ' title="Views" objectId="scp"><rIrez:Properties><rIrez:Property name="k" value="v" category="c"/>'
    '</rIrez:Properties></rIrez:ContentPresentationResource>'
    '<rIrez:Resource role="2d streaming graphics" mime="application/x-y2d" href="S\\plan.y2d" objectId="sg"/>'
    '</rIrez:Resources></rIrez:Page>')
DESCRIPTOR_MODEL = (
    '<zArezi:Space xmlns:zArezi="KVX-zArezi:1.0" version="1.0" name="Model" plotOrder="2">'
    '<zArezi:Resources>'
    '<zArezi:ContentPresentationResource role="markup content presentation" mime="text/xml"'
    ' href="M\\mcp.xml" title="Markups" objectId="mcp"/>'
    '</zArezi:Resources></zArezi:Space>')


def package(path):
    sections = [("S", "com.quorvex.kvx.rIrez", "Sheet", "S\\cp.xml", "content presentation", DESCRIPTOR_SHEET,
                 [("2d streaming graphics", "application/x-y2d", "S\\plan.y2d")]),
                ("M", "com.quorvex.kvx.zArezi", "Model", "M\\mcp.xml", "markup content presentation",
                 DESCRIPTOR_MODEL, [])]
    manifest = ['<kvx:Manifest xmlns:kvx="KVX-Manifest:6.0" version="6.0" objectId="hand"><kvx:Interfaces>'
                '<kvx:Interface name="rIrez" href="http://viewer" objectId="6A1C2B3D-0000-4000-8000-00000000BE01"/>'
                '<kvx:Interface name="zArezi" href="http://viewer" objectId="6A1C2B3D-0000-4000-8000-00000000BE02"/>'
                '</kvx:Interfaces><kvx:Sections>']
    for name, kind, title, href, role, _, others in sections:
        manifest.append('<kvx:Section type="%s" name="%s" title="%s"><kvx:Toc>' % (kind, name, title))
        manifest.append('<kvx:Resource role="descriptor" mime="text/xml" href="%s\\descriptor.xml"/>' % name)
        manifest.append('<kvx:Resource role="%s" mime="text/xml" href="%s"/>' % (role, href))
        for other in others:
            manifest.append('<kvx:Resource role="%s" mime="%s" href="%s"/>' % other)
        manifest.append('</kvx:Toc></kvx:Section>')
    manifest.append('</kvx:Sections></kvx:Manifest>')
    with open(path, "wb") as f:
        f.write(b"(KVX V06.20)")
        with zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("manifest.xml", "".join(manifest))
            for name, _, title, href, _, descriptor, others in sections:
                z.writestr(name + "\\descriptor.xml", descriptor)
                z.writestr(href, document(title + " presentation"))
                for _, _, other in others:
                    z.writestr(other, "bytes of " + other)


def main():
    if sys.argv[1] == "document":
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(document("Plan & <coupe> \u00e9"))
    elif sys.argv[1] == "package":
        package(sys.argv[2])
    elif sys.argv[1] == "shape":
        sys.exit(0 if shape(sys.argv[2]) == shape(sys.argv[3]) else 1)
    elif sys.argv[1] == "packages":
        a, b = presentation_shapes(sys.argv[2]), presentation_shapes(sys.argv[3])
        sys.exit(0 if a == b and len(a) == 2 else 1)


if __name__ == "__main__":
    main()
