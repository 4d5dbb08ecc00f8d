#!/usr/bin/env python3
# Writes a package by hand with Python's zipfile: a global section, two sheets
# (listed against their plot order), a model and a data section, whose
# descriptors hold every element their kinds read, and a content document
# that resources refer to.
#   python3 hand_built_package.py OUT [large]
# "large" gives each resource some 20 KB of varied text, which deflates to
# other bytes at each level.
import random
import sys
import zipfile

SHEET_ID = "6A1C2B3D-0000-4000-8000-00000000BE01"
MODEL_ID = "6A1C2B3D-0000-4000-8000-00000000BE02"
DATA_ID = "6A1C2B3D-0000-4000-8000-00000000BE03"

# (section name, type, title, [(role, mime, href)]); hrefs are entry names.
SECTIONS = [
    ("G", "com.quorvex.kvx.rIrezGlobal", "Globals", [
        ("descriptor", "text/xml", "G\\descriptor.xml"),
        ("font", "application/x-font", "G\\f.ef_"),
        ("metadata", "text/xml", "G\\meta.xml"),
        ("thumbnail", "image/png", "G\\g.png"),
        ("preview", "image/png", "G\\i.png"),
    ]),
    ("S2", "com.quorvex.kvx.rIrez", "Two", [
        ("descriptor", "text/xml", "S2\\descriptor.xml"),
        ("2d streaming graphics", "application/x-y2d", "S2\\two.y2d"),
    ]),
    ("S1", "com.quorvex.kvx.rIrez", "One", [
        ("descriptor", "text/xml", "S1\\descriptor.xml"),
        ("2d streaming graphics", "application/x-y2d", "S1\\plan.y2d"),
        ("content definition", "text/xml", "S1\\cd.xml"),
        ("font", "application/x-font", "S1\\f.ef_"),
        ("2d vector overlay", "application/x-y2d", "S1\\over.y2d"),
        ("raster overlay", "image/png", "S1\\scan.png"),
        ("content presentation", "text/xml", "S1\\cp.xml"),
        ("note", "text/plain", "S1\\note.txt"),
    ]),
    ("M", "com.quorvex.kvx.zArezi", "Model", [
        ("descriptor", "text/xml", "M\\descriptor.xml"),
        ("3d streaming graphics", "application/x-y3d", "M\\part.y3d"),
        ("markup content presentation", "text/xml", "M\\mcp.xml"),
    ]),
    ("D", "com.quorvex.kvx.Data", "Data", [
        ("descriptor", "text/xml", "D\\descriptor.xml"),
        ("preview", "image/jpeg", "D\\p.jpg"),
        ("content presentation", "text/xml", "D\\dcp.xml"),
    ]),
]

DESCRIPTORS = {
    "G": (
        '<rIrez:Global xmlns:rIrez="KVX-rIrez:1.0" version="1.0" objectId="gobj" name="Global name">'
        '<rIrez:Properties><rIrez:Property name="owner" value="drafting" category="doc" type="string" units=""/>'
        '</rIrez:Properties>'
        '<rIrez:Resources>'
        '<rIrez:FontResource role="font" mime="application/x-font" href="G\\f.ef_" title="Sans" size="5"'
        ' objectId="gf" request="3" privilege="editable" characterCode="symbol" logfontName="Sans Log"'
        ' canonicalName="Sans Canonical"/>'
        '<rIrez:Resource role="metadata" mime="text/xml" href="G\\meta.xml" title="Metadata" size="4"'
        ' objectId="gm"><rIrez:Properties><rIrez:Property name="k" value="v" category="c"/></rIrez:Properties>'
        '</rIrez:Resource>'
        '<rIrez:GraphicResource role="thumbnail" mime="image/png" href="G\\g.png" title="Thumb" objectId="gg"'
        ' zOrder="2" extents="0 0 10 20" author="ann"/>'
        '<rIrez:ImageResource role="preview" mime="image/png" href="G\\i.png" title="Preview" objectId="gi"'
        ' colorDepth="24" scanned="true"/>'
        '</rIrez:Resources>'
        '<rIrez:Bookmark><rIrez:Bookmark name="Chapter" href="#1"><rIrez:Bookmark name="Section" href="#2">'
        '<rIrez:Bookmark name="Detail" href="#3"/></rIrez:Bookmark></rIrez:Bookmark>'
        '<rIrez:Bookmark name="Appendix" href="#4"/></rIrez:Bookmark>'
        '</rIrez:Global>'),
    "S2": ('<rIrez:Page xmlns:rIrez="KVX-rIrez:1.2" version="1.2" name="Two" plotOrder="2">'
           '<rIrez:Resources><rIrez:Resource role="2d streaming graphics" mime="application/x-y2d"'
           ' href="S2\\two.y2d" title="two" objectId="s2g"/></rIrez:Resources></rIrez:Page>'),
    "S1": (
        '<rIrez:Page xmlns:rIrez="KVX-rIrez:1.2" version="1.2" objectId="s1obj" name="One" plotOrder="1"'
        ' color="10 20 30">'
        '<rIrez:Paper show="true" units="mm" width="420" height="297" color="1 2 3" clip="1 2 3 4"/>'
        '<rIrez:Properties>'
        '<rIrez:Property name="_Label" value="A-101" category="hidden"/>'
        '<rIrez:Property name="_LabelIconResourceID" value="s1n" category="hidden"/>'
        '<rIrez:Property name="_InitialURI" value="view://top" category="hidden"/>'
        '<rIrez:Property name="scale" value="1:50" category="drawing" type="ratio" units="none"/>'
        '</rIrez:Properties>'
        '<rIrez:Resources>'
        '<rIrez:ContentPresentationResource role="content presentation" mime="text/xml" href="S1\\cp.xml"'
        ' title="Views" size="11" objectId="s1cp" contentIds="C1"/>'
        '<rIrez:ImageResource role="raster overlay" mime="image/png" href="S1\\scan.png" title="Scan"'
        ' objectId="s1r" parentObjectId="s1g" show="false" zOrder="5" extents="1 2 3 4"'
        ' transform="1 0 0 0 0 1 0 0 0 0 1 0 5 6 0 1" clip="0 0 8 8" effectiveResolution="300"'
        ' orientation="decoupled" author="bo" description="scan" creationTime="t1" modificationTime="t2"'
        ' invertColors="true" scanned="true" colorDepth="8" scannedResolution="600"'
        ' originalExtents="0 0 100 200"/>'
        '<rIrez:GraphicResource role="2d vector overlay" mime="application/x-y2d" href="S1\\over.y2d"'
        ' title="Overlay" objectId="s1o" orientation="alwaysInSync" zOrder="1"/>'
        '<rIrez:FontResource role="font" mime="application/x-font" href="S1\\f.ef_" title="Serif" objectId="s1f"'
        ' request="1" privilege="installable" characterCode="glyphIdx" canonicalName="Serif"/>'
        '<rIrez:ContentResource role="content definition" mime="text/xml" href="S1\\cd.xml" title="Parts"'
        ' objectId="s1c" contentIds="C1"/>'
        '<rIrez:Resource role="2d streaming graphics" mime="application/x-y2d" href="S1\\plan.y2d"'
        ' title="Plan" size="9" objectId="s1g" contentIds="C1">'
        '<rIrez:Properties><rIrez:Property name="layer" value="walls" category="cad"/></rIrez:Properties>'
        '</rIrez:Resource>'
        '<rIrez:Resource role="note" mime="text/plain" href="S1\\note.txt" title="Note" objectId="s1n"/>'
        '</rIrez:Resources></rIrez:Page>'),
    "M": (
        '<zArezi:Space xmlns:zArezi="KVX-zArezi:1.0" version="1.0" name="Model" plotOrder="3">'
        '<zArezi:Units type="millimeters"/>'
        '<zArezi:Properties><zArezi:Property name="_Label" value="M-1" category="hidden"/>'
        '<zArezi:Property name="material" value="steel" category="part"/></zArezi:Properties>'
        '<zArezi:Resources>'
        '<zArezi:ContentPresentationResource role="markup content presentation" mime="text/xml"'
        ' href="M\\mcp.xml" title="Markups" size="3" objectId="mcp"/>'
        '<zArezi:Resource role="3d streaming graphics" mime="application/x-y3d" href="M\\part.y3d"'
        ' title="Part" objectId="m3"/>'
        '</zArezi:Resources></zArezi:Space>'),
    "D": (
        '<Data:Section xmlns:Data="KVX-Data:1.0" version="1.0" objectId="dobj" name="Data" plotOrder="4">'
        '<Data:Properties><Data:Property name="rows" value="12" category="table"/></Data:Properties>'
        '<Data:Resources>'
        '<Data:ImageResource role="preview" mime="image/jpeg" href="D\\p.jpg" title="Preview" objectId="dp"'
        ' colorDepth="24"/>'
        '<Data:ContentPresentationResource role="content presentation" mime="text/xml" href="D\\dcp.xml"'
        ' title="Data views" objectId="dcp"/>'
        '</Data:Resources></Data:Section>'),
}


def manifest():
    out = ['<kvx:Manifest xmlns:kvx="KVX-Manifest:6.0" version="6.0" objectId="hand"><kvx:Interfaces>']
    for name, oid in (("rIrez", SHEET_ID), ("zArezi", MODEL_ID), ("Data", DATA_ID)):
        out.append('<kvx:Interface name="%s" href="http://viewer" objectId="%s"/>' % (name, oid))
    out.append('</kvx:Interfaces><kvx:Properties>'
               '<kvx:Property name="SourceProductName" value="hand"/></kvx:Properties>')
    out.append('<kvx:Contents><kvx:Content href="C1.content.xml" contentId="C1" mime="text/xml"/></kvx:Contents>')
    out.append('<kvx:Sections>')
    for name, kind, title, resources in SECTIONS:
        out.append('<kvx:Section type="%s" name="%s" title="%s"><kvx:Source provider="p" href="src" objectId="so"/>'
                   '<kvx:Toc>' % (kind, name, title))
        for role, mime, href in resources:
            out.append('<kvx:Resource role="%s" mime="%s" href="%s"/>' % (role, mime, href))
        out.append('</kvx:Toc></kvx:Section>')
    out.append('</kvx:Sections></kvx:Manifest>')
    return "".join(out)


def main():
    with open(sys.argv[1], "wb") as f:
        f.write(b"(KVX V06.20)")
        with zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("manifest.xml", manifest())
            z.writestr("C1.content.xml", '<content id="C1"><part name="bolt"/></content>')
            for name, _, _, resources in SECTIONS:
                for role, _, href in resources:
                    if role == "descriptor":
                        z.writestr(href, DESCRIPTORS[name])
                    elif len(sys.argv) > 2 and sys.argv[2] == "large":
                        words = random.Random(href)
                        z.writestr(href, " ".join("w%d" % words.randrange(3000) for _ in range(4000)))
                    else:
                        z.writestr(href, ("bytes of %s " % href) * 7)


main()
