#!/usr/bin/env python3
# Checks a package the editor saved, independently of the toolkit:
#   python3 saved_package.py PACKAGE SCRATCH [history]
# The header, zipfile's CRC test, the manifest and every descriptor through
# xmllint, then one
# line per section of the manifest ("SECTION type name title"). With
# "history" the one history section's descriptor is checked with
# ElementTree and strptime, and its properties are printed in order.
import subprocess
import sys
import xml.parsers.expat
import zipfile
import xml.etree.ElementTree as ET
from datetime import datetime

path, scratch = sys.argv[1], sys.argv[2]
history = len(sys.argv) > 3 and sys.argv[3] == "history"

with open(path, "rb") as f:
    head = f.read(12)
print("HEADER", head.decode("ascii"))
z = zipfile.ZipFile(path)
bad = z.testzip()
if bad is not None:
    sys.exit("bad entry %s" % bad)
for i, info in enumerate(z.infolist()):
    if info.filename == "manifest.xml" or info.filename.endswith("descriptor.xml"):
        name = "%s/entry%d.xml" % (scratch, i)
        with open(name, "wb") as f:
            f.write(z.read(info))
        if subprocess.run(["xmllint", "--noout", name]).returncode != 0:
            sys.exit("xmllint refused %s" % info.filename)

sections = []
def start(tag, attrs):
    if tag == "kvx:Section":
        sections.append((attrs.get("type"), attrs.get("name"), attrs.get("title", "")))
parser = xml.parsers.expat.ParserCreate()
parser.StartElementHandler = start
parser.Parse(z.read("manifest.xml"), True)
for s in sections:
    print("SECTION", *s)

if history:
    kinds = [s for s in sections if s[0] == "com.quorvex.kvx.history"]
    if len(kinds) != 1 or sections[-1][0] != "com.quorvex.kvx.history":
        sys.exit("history sections: %d, last %s" % (len(kinds), sections[-1][0]))
    root = ET.fromstring(z.read(kinds[0][1] + "\\descriptor.xml"))
    notate = "KVX-kvxNotate:1.0"
    if root.tag != "{%s}HistorySection" % notate:
        sys.exit("root " + root.tag)
    if "name" in root.attrib:
        sys.exit("history descriptor names itself")
    # Global sections have no plot order.
    ordered = [s for s in sections if not s[0].endswith("Global")]
    if float(root.attrib["plotOrder"]) != len(ordered):
        sys.exit("plot order %s of %d" % (root.attrib["plotOrder"], len(ordered)))
    names = []
    for prop in root.iter():
        if prop.tag.endswith("}Property"):
            names.append(prop.attrib["name"])
            print("PROPERTY", prop.attrib["name"], prop.attrib.get("value", ""))
            if prop.attrib["name"] in ("ResultCreated", "OriginalCreated") and prop.attrib.get("value"):
                datetime.strptime(prop.attrib["value"], "%Y-%m-%dT%H:%M:%S.%fZ")
    resources = [r for r in root.iter() if r.tag.endswith("}Resource")]
    if len(resources) != 1 or resources[0].attrib.get("role") != "history-manifest":
        sys.exit("history resources %r" % [r.attrib for r in resources])
    print("MANIFEST", z.read(resources[0].attrib["href"]).decode())
