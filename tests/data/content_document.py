#!/usr/bin/env python3
"""Content documents made and read independently of the library.

  content_document.py write PATH [COUNT [PREFIX]]   a document of every element kind
  content_document.py summary SOURCE...    what the documents hold together, as JSON

A SOURCE is a file, or PACKAGE!ENTRY for an entry that Python's zipfile reads
from a package. Several documents give the union of their elements, the
first of an id winning, and the first one's version.

The summary is what must survive a load and a save: every element by kind
and id with its label, schema id, set id, closed flag, its id lists (split at
blanks), its properties in order and its nested sets, and each object's
parent. Only expat is used, without namespace processing.
"""
import json
import sys
import xml.parsers.expat

KINDS = {"Class": "classes", "Feature": "features", "Entity": "entities",
         "Object": "objects", "Group": "groups", "Properties": "shared"}
SECTIONS = {"SharedProperties", "Classes", "Features", "Entities", "Objects", "Groups"}
LISTS = ("refs", "classRefs", "featureRefs", "entityRefs", "entityRef", "contentElementRefs")


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def document(count, prefix=""):
    """Every element kind, `count` of each, their ids behind the prefix; the
    shared set "shared" is the same in every document."""
    P = prefix
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           '<kvx:Content xmlns:kvx="KVX-Content:1.1" version="1.1">\n']

    def props(pairs, indent):
        for name, value in pairs:
            out.append('%s<kvx:Property name="%s" value="%s" category="c" type="t" units="u"/>\n'
                       % (indent, name, escape(value)))

    out.append(' <kvx:SharedProperties>\n')
    out.append('  <kvx:Properties id="shared" label="Shared" setId="S1" closed="true">\n')
    props([("colour", "red & <blue>")], "   ")
    out.append('  </kvx:Properties>\n </kvx:SharedProperties>\n')
    out.append(' <kvx:Classes>\n')
    for i in range(count):
        # Each names a later class first, then an earlier one: document order stays.
        bases = " ".join(b for b in ("%sc%d" % (P, i + 1) if i + 1 < count else "",
                                     "%sc%d" % (P, i - 1) if i else "") if b)
        out.append('  <kvx:Class id="%sc%d" label="Class %d" schemaId="sch" classRefs="%s" refs="shared">\n'
                   % (P, i, i, bases))
        props([("weight", str(i))], "   ")
        out.append('   <kvx:Properties id="%sc%d.n" label="nested" setId="N"><kvx:Property name="x" value="%d"/>'
                   '</kvx:Properties>\n' % (P, i, i))
        out.append('  </kvx:Class>\n')
    out.append(' </kvx:Classes>\n <kvx:Features>\n')
    for i in range(count):
        out.append('  <kvx:Feature id="%sf%d" classRefs="%sc%d" refs="%sc%d.n"/>\n' % (P, i, P, i, P, (i + 1) % count))
    out.append(' </kvx:Features>\n <kvx:Entities>\n')
    for i in range(count):
        kids = "%se%d" % (P, i + 1) if i + 1 < count else ""
        out.append('  <kvx:Entity id="%se%d" entityRefs="%s" classRefs="%sc%d" featureRefs="%sf%d"/>\n'
                   % (P, i, kids, P, i, P, i))
    out.append(' </kvx:Entities>\n <kvx:Objects>\n')
    for i in range(count):
        o, e = "%so%d" % (P, i), "%se%d" % (P, i)
        out.append('  <kvx:Object id="%s" entityRef="%s" featureRefs="%sf%d" label="top">\n' % (o, e, P, i))
        props([("at", "%d,%d" % (i, i))], "   ")
        out.append('   <kvx:Object id="%s.a" entityRef="%s"><kvx:Object id="%s.a.x" entityRef="%s"/>'
                   '</kvx:Object>\n' % (o, e, o, e))
        out.append('   <kvx:Object id="%s.b" entityRef="%s" refs="shared"/>\n' % (o, e))
        out.append('  </kvx:Object>\n')
    out.append(' </kvx:Objects>\n <kvx:Groups>\n')
    for i in range(count):
        later = "%sg%d" % (P, i + 1) if i + 1 < count else P + "c0"
        out.append('  <kvx:Group id="%sg%d" contentElementRefs="%so%d %s %sf%d"/>\n' % (P, i, P, i, later, P, i))
    out.append(' </kvx:Groups>\n</kvx:Content>\n')
    return "".join(out)


def write(path, count, prefix=""):
    with open(path, "w", encoding="utf-8") as f:
        f.write(document(count, prefix))


def read(source):
    if "!" in source:
        package, entry = source.split("!", 1)
        import zipfile
        with zipfile.ZipFile(package) as z:
            return z.read(entry)
    with open(source, "rb") as f:
        return f.read()


def summary(source):
    held = {kind: {} for kind in KINDS.values()}
    stack = []  # (element name, record)
    state = {"version": None, "section": None}

    def local(name):
        return name[4:] if name.startswith("kvx:") else name

    def record(attrs):
        r = {"label": attrs.get("label", ""), "schemaId": attrs.get("schemaId", ""),
             "setId": attrs.get("setId", ""), "closed": attrs.get("closed") == "true",
             "properties": [], "sets": []}
        for key in LISTS:
            if attrs.get(key):
                r[key] = attrs[key] if key == "entityRef" else attrs[key].split()
        return r

    def start(name, attrs):
        name = local(name)
        depth = len(stack)
        if depth == 0:
            state["version"] = attrs.get("version")
            stack.append((name, None))
            return
        if depth == 1:
            state["section"] = name
            stack.append((name, None))
            return
        parent = stack[-1][1]
        if name == "Property" and parent is not None:
            parent["properties"].append([attrs.get(k, "") for k in ("name", "value", "category", "type", "units")])
            stack.append((name, None))
            return
        r = record(attrs)
        r["id"] = attrs.get("id", "")
        if depth == 2 or name == "Object":
            kind = KINDS.get(name)
            if name == "Object" and depth > 2:
                r["parent"] = stack[-1][1]["id"]
            held[kind][r["id"]] = r
        elif name == "Properties" and parent is not None:
            parent["sets"].append(r)
        stack.append((name, r))

    def end(name):
        stack.pop()

    p = xml.parsers.expat.ParserCreate()
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.Parse(read(source), True)
    for kind in held:
        for r in held[kind].values():
            r.pop("id", None)
    return {"version": state["version"], "elements": held}


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3, sys.argv[4] if len(sys.argv) > 4 else "")
    else:
        whole = None
        for source in sys.argv[2:]:
            one = summary(source)
            if whole is None:
                whole = one
                continue
            for kind, elements in one["elements"].items():
                for key, element in elements.items():
                    whole["elements"][kind].setdefault(key, element)
        print(json.dumps(whole, sort_keys=True))
