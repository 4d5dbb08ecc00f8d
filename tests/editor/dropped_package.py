#!/usr/bin/env python3
# Lists what a saved package holds, read with zipfile and ElementTree only:
#   python3 dropped_package.py PACKAGE
# "SECTION type title plotOrder" per manifest section in manifest order
# (the plot order from its descriptor, "-" for none), then for every
# object-definition resource of a global section "DEFINITIONS folder", its
# shared sets ("SET id refs: name=value ..."), objects ("OBJECT id refs:
# ...") and instances ("INSTANCE id object"), each in document order.
import sys
import zipfile
import xml.etree.ElementTree as ET


def local(tag):
    return tag.split("}")[-1].split(":")[-1]


def properties(element):
    return " ".join(sorted("%s=%s" % (p.get("name"), p.get("value", "")) for p in element if local(p.tag) == "Property"))


z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    sys.exit("bad entry %s" % bad)
manifest = ET.fromstring(z.read("manifest.xml"))
definitions = []
for section in manifest.iter():
    if local(section.tag) != "Section":
        continue
    kind, name, title = section.get("type"), section.get("name"), section.get("title", "")
    descriptor = ET.fromstring(z.read(name + "\\descriptor.xml"))
    print("SECTION", kind, title, descriptor.get("plotOrder", "-"))
    for resource in descriptor.iter():
        if local(resource.tag) == "Resource" and resource.get("role") in ("object definition",
                                                                           "markup object definition"):
            definitions.append(resource.get("href"))
for href in definitions:
    print("DEFINITIONS", href.split("\\")[0])
    root = ET.fromstring(z.read(href))
    for child in root:
        kind = local(child.tag)
        if kind == "Properties":
            print("SET", child.get("id"), " ".join(child.get("refs", "").split()), ":", properties(child))
        elif kind in ("Objects", "Instances"):
            for item in child:
                own = [p for p in item if local(p.tag) == "Properties"]
                text = properties(own[0]) if own else ""
                refs = " ".join(own[0].get("refs", "").split()) if own else ""
                if kind == "Objects":
                    print("OBJECT", item.get("id"), refs, ":", text)
                else:
                    print("INSTANCE", item.get("id"), item.get("object", ""), refs, ":", text)
