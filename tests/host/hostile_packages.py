"""Writes hostile and damaged packages into the folder given, byte by byte,
without the system's own writer: each one is a zip archive behind the package
header whose directory, local headers or data lie in one particular way.
With --large, packages of one resource of several megabytes instead.

    python3 hostile_packages.py [--large] FOLDER
"""
import binascii
import os
import struct
import sys
import zlib

HEADER = b'(KVX V06.20)'
SECTION = ('<kvx:Manifest version="6.0" objectId="M"><kvx:Interfaces/><kvx:Sections>'
           '<kvx:Section type="com.quorvex.kvx.rIrez" name="S" title="T"><kvx:Source/><kvx:Toc>'
           '<kvx:Resource role="2d streaming graphics" mime="application/x-y2d" href="S\\r.bin"/>'
           '</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>').encode()
RESOURCE = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(50000))


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC = crc_table()


class Keys:
    """The traditional PKWARE cipher, as the zip application note gives it."""

    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for b in password:
            self.update(b)

    def update(self, b):
        k = self.k
        k[0] = (k[0] >> 8) ^ CRC[(k[0] ^ b) & 0xFF]
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = (k[2] >> 8) ^ CRC[(k[2] ^ (k[1] >> 24)) & 0xFF]

    def encrypt(self, data):
        out = bytearray()
        for p in data:
            t = (self.k[2] | 2) & 0xFFFF
            out.append(p ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(p)
        return bytes(out)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


class Entry:
    def __init__(self, name, data, stored=False, password=None, **lie):
        self.name = name.encode() if isinstance(name, str) else name
        self.data = data
        self.method = 0 if stored else 8
        self.crc = binascii.crc32(data)
        payload = data if stored else deflate(data)
        self.flags = 0
        if password is not None:
            self.flags = 1
            keys = Keys(password)
            head = os.urandom(11) + bytes([self.crc >> 24])
            payload = keys.encrypt(head) + keys.encrypt(payload)
        self.payload = payload
        self.size = len(data)
        # Fields that lie, the same in the local header and the directory.
        self.__dict__.update(lie)
        self.comp = len(self.payload)

    def local(self):
        return struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, self.flags, self.method, 0, 0x21, self.crc,
                           self.comp, self.size, len(self.name), 0) + self.name

    def central(self, offset, name=None):
        name = self.name if name is None else name
        return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, self.flags, self.method, 0, 0x21, self.crc,
                           self.comp, self.size, len(name), 0, 0, 0, 0, 0x20, offset) + name


def archive(entries, records=None):
    """The package bytes; records lists (entry index, name) for the directory."""
    out = bytearray(HEADER)
    offsets = []
    for e in entries:
        offsets.append(len(out))
        out += e.local() + e.payload
    if records is None:
        records = [(i, None) for i in range(len(entries))]
    directory = b''.join(entries[i].central(offsets[i], name) for i, name in records)
    start = len(out)
    out += directory
    out += struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(records), len(records), len(directory), start, 0)
    return bytes(out)


def overlapping():
    """A stored entry whose data is a whole second entry: both agree with the
    directory, but the bytes are counted twice."""
    inner = Entry('S\\r.bin', RESOURCE, stored=True)
    inner_bytes = inner.local() + inner.payload
    manifest = Entry('manifest.xml', SECTION)
    outer = Entry('S\\outer.bin', inner_bytes, stored=True)
    out = bytearray(HEADER)
    manifest_at = len(out)
    out += manifest.local() + manifest.payload
    outer_at = len(out)
    out += outer.local()
    inner_at = len(out)
    out += outer.payload
    directory = manifest.central(manifest_at) + outer.central(outer_at) + inner.central(inner_at)
    start = len(out)
    out += directory + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 3, 3, len(directory), start, 0)
    return bytes(out)


def main(folder):
    def write(name, data):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    manifest = Entry('manifest.xml', SECTION)
    write('sound.kvx', archive([manifest, Entry('S\\r.bin', RESOURCE)]))
    # The directory states fewer bytes than the data inflates to.
    write('short.kvx', archive([manifest, Entry('S\\r.bin', RESOURCE, size=100)]))
    write('crc.kvx', archive([manifest, Entry('S\\r.bin', RESOURCE, crc=0x12345678)]))
    write('empty-claim.kvx', archive([manifest, Entry('S\\r.bin', RESOURCE, size=0, crc=0)]))
    # One entry of 100 MiB of zeros, listed 40 times.
    bomb = Entry('S\\r.bin', bytes(100 << 20))
    write('bomb-same-name.kvx', archive([manifest, bomb], [(0, None)] + [(1, None)] * 40))
    write('bomb-many-names.kvx',
          archive([manifest, bomb], [(0, None)] + [(1, ('S\\r%d.bin' % i).encode()) for i in range(40)]))
    write('overlap.kvx', overlapping())
    write('claims.kvx', archive([manifest, Entry('S\\r.bin', b'', size=4000000000)]))

    password = b'pw'

    def locked():
        # The resource is stored: only its CRC can tell that a byte changed.
        return [Entry('manifest.xml', SECTION, password=password),
                Entry('S\\r.bin', RESOURCE, stored=True, password=password),
                Entry('S\\t.bin', RESOURCE[:3000], password=password),
                Entry('S\\u.bin', RESOURCE[:5000], password=password)]

    write('locked.kvx', archive(locked()))
    for index, name in ((1, 'damaged-resource.kvx'), (0, 'damaged-manifest.kvx')):
        spoiled = locked()
        payload = bytearray(spoiled[index].payload)
        payload[len(payload) // 2] ^= 0x55
        spoiled[index].payload = bytes(payload)
        write(name, archive(spoiled))
    long_password = b'x' * 1500
    write('long-password.kvx', archive([Entry('manifest.xml', SECTION, password=long_password),
                                        Entry('S\\r.bin', RESOURCE, password=long_password)]))


def large(folder):
    """A resource of 5 MiB that deflate cannot shrink: sound, with a CRC that
    lies, and with its first deflate block header spoiled."""
    manifest = Entry('manifest.xml', SECTION)
    data = os.urandom(5 << 20)
    with open(os.path.join(folder, 'large.kvx'), 'wb') as f:
        f.write(archive([manifest, Entry('S\\r.bin', data)]))
    with open(os.path.join(folder, 'large-crc.kvx'), 'wb') as f:
        f.write(archive([manifest, Entry('S\\r.bin', data, crc=binascii.crc32(data) ^ 1)]))
    spoiled = Entry('S\\r.bin', data)
    # Block type 3 is reserved: inflate fails at once.
    spoiled.payload = bytes([spoiled.payload[0] | 6]) + spoiled.payload[1:]
    with open(os.path.join(folder, 'large-spoiled.kvx'), 'wb') as f:
        f.write(archive([manifest, spoiled]))


if __name__ == '__main__':
    if sys.argv[1] == '--large':
        large(sys.argv[2])
    else:
        main(sys.argv[1])
