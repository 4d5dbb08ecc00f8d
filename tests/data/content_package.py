#!/usr/bin/env python3
"""Writes a package with content documents by hand, with Python's zipfile.

  content_package.py OUT ID:PREFIX:COUNT [ID:DOCUMENT_FILE ...]

Each argument after OUT is one content document and one sheet whose
"content definition" resource refers to it: either made by
content_document.py (COUNT of each kind, ids behind PREFIX) or taken from a
file. The sheet's section-content resource places an instance of the
document's first object, when it has one.
"""
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content_document  # noqa: E402

SHEET_ID = "6A1C2B3D-0000-4000-8000-00000000BE01"


def main():
    out, specs = sys.argv[1], sys.argv[2:]
    contents = []
    for spec in specs:
        parts = spec.split(":")
        if len(parts) == 3:
            contents.append((parts[0], content_document.document(int(parts[2]), parts[1])))
        else:
            with open(parts[1], encoding="utf-8") as f:
                contents.append((parts[0], f.read()))

    manifest = ['<kvx:Manifest xmlns:kvx="KVX-Manifest:6.0" version="6.0" objectId="byhand"><kvx:Interfaces>'
                '<kvx:Interface name="rIrez" href="http://viewer" objectId="%s"/></kvx:Interfaces>' % SHEET_ID,
                '<kvx:Contents>']
    for cid, _ in contents:
        manifest.append('<kvx:Content href="%s.content.xml" contentId="%s" mime="text/xml"/>' % (cid, cid))
    manifest.append('</kvx:Contents><kvx:Sections>')
    entries = {}
    for n, (cid, document) in enumerate(contents, 1):
        name = "S%d" % n
        hrefs = {"descriptor": name + "\\descriptor.xml", "content definition": name + "\\cd.xml",
                 "2d streaming graphics": name + "\\plan.y2d"}
        manifest.append('<kvx:Section type="com.quorvex.kvx.rIrez" name="%s" title="Sheet %d"><kvx:Toc>' % (name, n))
        for role, href in hrefs.items():
            mime = "application/x-y2d" if role.startswith("2d") else "text/xml"
            manifest.append('<kvx:Resource role="%s" mime="%s" href="%s"/>' % (role, mime, href))
        manifest.append('</kvx:Toc></kvx:Section>')
        entries[hrefs["descriptor"]] = (
            '<rIrez:Page xmlns:rIrez="KVX-rIrez:1.2" version="1.2" name="Sheet %d" plotOrder="%d">'
            '<rIrez:Resources>'
            '<rIrez:ContentResource role="content definition" mime="text/xml" href="%s" title="Parts"'
            ' objectId="%s.cd" contentIds="%s"/>'
            '<rIrez:Resource role="2d streaming graphics" mime="application/x-y2d" href="%s" title="Plan"'
            ' objectId="%s.g" contentIds="%s"/>'
            '</rIrez:Resources></rIrez:Page>'
            % (n, n, hrefs["content definition"], cid, cid, hrefs["2d streaming graphics"], cid, cid))
        first = re.search(r'<kvx:Object id="([^"]+)"', document)
        instance = '<Instance id="%s.i" renderableRef="%s"/>' % (cid, first.group(1)) if first else ""
        entries[hrefs["content definition"]] = (
            '<SectionContent version="1.0"><Instances>%s</Instances></SectionContent>' % instance)
        entries[hrefs["2d streaming graphics"]] = "plan of %s" % name
        entries["%s.content.xml" % cid] = document
    manifest.append('</kvx:Sections></kvx:Manifest>')

    with open(out, "wb") as f:
        f.write(b"(KVX V06.20)")
        with zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("manifest.xml", "".join(manifest))
            for name, data in entries.items():
                z.writestr(name, data)


main()
