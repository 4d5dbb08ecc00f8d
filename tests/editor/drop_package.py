#!/usr/bin/env python3
# Writes a package to drop, or to drop into, with Python's zipfile:
#   python3 drop_package.py OUT SPEC [PASSWORD]
# SPEC is JSON: {"sheets": [[name, title, plotOrder], ...],
#                "globals": [[type, name, [[role, href, document], ...]], ...]}
# Each sheet has a descriptor and one 2D stream; each global section a
# descriptor listing its resources, whose bytes are the documents given.
# With a password the entries are written to a folder and zipped by
# "zip -P" (traditional encryption), the header put in front and the
# offsets adjusted with "zip -A". A password is taken as UTF-8 unless it
# starts with "latin1:", whose rest is zipped as ISO 8859-1 bytes.
import json
import os
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import quoteattr

HEADER = b"(KVX V06.20)"
PREFIX = {"com.quorvex.kvx.rIrezGlobal": "rIrez", "com.quorvex.kvx.zAreziGlobal": "zArezi"}


def entries(spec):
    sections = []
    files = []
    for name, title, plot in spec.get("sheets", []):
        descriptor = name + "\\descriptor.xml"
        stream = name + "\\plan.y2d"
        # The descriptor's "name" is the sheet's title; an untitled sheet has none.
        named = " name=%s" % quoteattr(title) if title else ""
        files.append((descriptor, '<rIrez:Page xmlns:rIrez="KVX-rIrez:1.2" version="1.2"%s plotOrder="%s">'
                      '<rIrez:Resources><rIrez:Resource role="2d streaming graphics" mime="application/x-y2d"'
                      ' href=%s title="plan"/></rIrez:Resources></rIrez:Page>'
                      % (named, plot, quoteattr(stream))))
        files.append((stream, "bytes of %s " % name * 5))
        sections.append(("com.quorvex.kvx.rIrez", name, title,
                         [("descriptor", "text/xml", descriptor), ("2d streaming graphics", "application/x-y2d", stream)]))
    for kind, name, resources in spec.get("globals", []):
        prefix = PREFIX[kind]
        descriptor = name + "\\descriptor.xml"
        listed = "".join('<%s:Resource role=%s mime="text/xml" href=%s/>' % (prefix, quoteattr(role), quoteattr(href))
                         for role, href, _ in resources)
        files.append((descriptor, '<%s:Global xmlns:%s="KVX-%s:1.0" version="1.0" name=%s><%s:Resources>%s'
                      '</%s:Resources></%s:Global>' % (prefix, prefix, prefix, quoteattr(name), prefix, listed,
                                                        prefix, prefix)))
        for _, href, document in resources:
            files.append((href, document))
        sections.append((kind, name, name, [("descriptor", "text/xml", descriptor)] +
                         [(role, "text/xml", href) for role, href, _ in resources]))
    manifest = ['<kvx:Manifest xmlns:kvx="KVX-Manifest:6.0" version="6.0" objectId="drop"><kvx:Interfaces/>'
                '<kvx:Sections>']
    for kind, name, title, resources in sections:
        manifest.append('<kvx:Section type=%s name=%s title=%s><kvx:Source/><kvx:Toc>'
                        % (quoteattr(kind), quoteattr(name), quoteattr(title)))
        for role, mime, href in resources:
            manifest.append('<kvx:Resource role=%s mime=%s href=%s/>' % (quoteattr(role), quoteattr(mime), quoteattr(href)))
        manifest.append('</kvx:Toc></kvx:Section>')
    manifest.append('</kvx:Sections></kvx:Manifest>')
    return [("manifest.xml", "".join(manifest))] + files


def main():
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    password = sys.argv[3] if len(sys.argv) > 3 else None
    files = entries(spec)
    if password is None:
        with open(out, "wb") as f:
            f.write(HEADER)
            with zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
                for name, data in files:
                    z.writestr(name, data)
        return
    key = password[7:].encode("latin-1") if password.startswith("latin1:") else password.encode("utf-8")
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files:
            with open(os.path.join(folder, name), "w") as f:
                f.write(data)
        archive = os.path.join(folder, "plain.zip")
        subprocess.run([b"zip", b"-q", b"-P", key, archive.encode()] + [n.encode() for n, _ in files],
                       cwd=folder, check=True)
        with open(archive, "rb") as f:
            body = f.read()
        with open(out, "wb") as f:
            f.write(HEADER + body)
    subprocess.run(["zip", "-q", "-A", out], check=True)


main()
