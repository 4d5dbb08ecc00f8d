"""Damaged and outsized raster files, made from images PIL writes.

    damaged_images.py damaged FOLDER
        writes the damaged set below into FOLDER, with good.png beside it
    damaged_images.py large FILE WIDTH HEIGHT [adam7]
        writes a white 8-bit gray PNG of that size, a row at a time
"""
import os
import random
import struct
import subprocess
import sys
import zlib

from PIL import Image


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, data, color_type=0, interlace=0):
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + data + chunk(b"IEND", b"")


def noise(width, height, seed):
    generator = random.Random(seed)
    return Image.frombytes("RGB", (width, height), bytes(generator.getrandbits(8) for _ in range(width * height * 3)))


def saved(image, path, **options):
    image.save(path, **options)
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def tiff_entries(data):
    """The little-endian first directory's entries: tag -> (type, count, value)."""
    first = struct.unpack_from("<I", data, 4)[0]
    count = struct.unpack_from("<H", data, first)[0]
    entries = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack_from("<HHII", data, first + 2 + 12 * i)
        entries[tag] = (kind, n, value)
    return entries


def damaged(folder):
    good = saved(noise(32, 32, 1), folder + "/good.png")
    # Cut inside its image data, after the header.
    write(folder + "/cut60.png", good[:60])
    whole = saved(noise(200, 150, 2), folder + "/whole.png")
    write(folder + "/half.png", whole[: len(whole) // 2])
    # 65535 x 65535 pixels claimed, a few bytes of data.
    write(folder + "/huge.png", png(65535, 65535, chunk(b"IDAT", zlib.compress(b"\0" * 16))))
    # 2^31 on each side: more than PNG allows.
    write(folder + "/wide.png", png(1 << 31, 1 << 31, chunk(b"IDAT", zlib.compress(b"\0" * 16))))
    # The compressed data overwritten with noise, its checksum made right again.
    start = whole.index(b"IDAT") - 4
    length = struct.unpack_from(">I", whole, start)[0]
    data = bytearray(whole[start + 8 : start + 8 + length])
    generator = random.Random(3)
    for at in range(len(data) // 4, len(data) // 2):
        data[at] = generator.getrandbits(8)
    write(folder + "/noisy.png", whole[:start] + chunk(b"IDAT", bytes(data)) + whole[start + 12 + length :])
    write(folder + "/empty.png", b"")
    # A PCX header claiming 60001 x 60001 pixels, and a few bytes of runs.
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, 60000, 60000, 72, 72) + b"\0" * 48
    header += struct.pack("<BBHH", 0, 1, 60002, 1) + b"\0" * 58
    write(folder + "/vast.pcx", header + b"\xff\x10" * 8)
    # Interlaced, cut inside its passes.
    large(folder + "/adam7.png", 40, 30, True)
    with open(folder + "/adam7.png", "rb") as f:
        adam7 = f.read()
    write(folder + "/adam7cut.png", adam7[: len(adam7) // 2])

    # PIL writes a TIFF's directory before its pixels: a cut loses pixels only.
    plain = saved(noise(120, 90, 4), folder + "/whole.tif")
    entries = tiff_entries(plain)
    assert entries[273][2] > struct.unpack_from("<I", plain, 4)[0], "the pixels follow the directory"
    write(folder + "/half.tif", plain[: len(plain) // 2])
    # No pixels: width and height 0, one strip of no bytes.
    tags = [(256, 4, 1, 0), (257, 4, 1, 0), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, 8),
            (277, 3, 1, 1), (278, 4, 1, 1), (279, 4, 1, 0)]
    directory = struct.pack("<H", len(tags)) + b"".join(struct.pack("<HHII", *t) for t in tags) + b"\0\0\0\0"
    write(folder + "/zero.tif", b"II*\0" + struct.pack("<I", 8) + directory)
    # Two pages, the second cut inside its pixels.
    pages = saved(noise(80, 60, 5), folder + "/pages.tif", save_all=True, append_images=[noise(80, 60, 6)])
    write(folder + "/page2.tif", pages[: len(pages) - 80 * 60])
    native(folder)


def cut(folder, name, part, header=0):
    """name cut to part of what follows its header, as cut_NAME."""
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    write(os.path.join(folder, "cut_" + name), data[: header + int((len(data) - header) * part)])


def tool(folder, command):
    subprocess.run(command, shell=True, cwd=folder, check=True, stdout=subprocess.DEVNULL)


def native(folder):
    """Files of the formats whose readers fill what a short file lacks, each
    whole (as FORMAT files) and cut inside its pixels (cut_ files)."""
    picture = noise(40, 30, 7)
    # Eight bits of few colours, so that run-length coders find runs.
    few = picture.quantize(16)
    picture.save(folder + "/plain.bmp")
    few.save(folder + "/few.png")
    tool(folder, "convert few.png -compress RLE BMP3:rle8.bmp")
    picture.save(folder + "/plain.pcx")
    picture.save(folder + "/plain.tga")
    few.convert("RGB").save(folder + "/rle.tga", compression="tga_rle")
    few.save(folder + "/plain.gif")
    picture.save(folder + "/plain.jpg", quality=90)
    picture.save(folder + "/progressive.jpg", quality=90, progressive=True)
    tool(folder, "convert few.png -depth 8 PICT:plain.pict")
    picture.convert("1").save(folder + "/page.pbm")
    tool(folder, "convert page.pbm CALS:plain.cal")
    for name in ("plain.bmp", "rle8.bmp", "plain.pcx", "plain.tga", "rle.tga", "plain.gif", "plain.jpg",
                 "progressive.jpg", "plain.pict"):
        cut(folder, name, 0.6)
    # Past the 2048 bytes of its header records.
    cut(folder, "plain.cal", 0.5, 2048)
    # A marker inside the scan: the data after it is lost (libjpeg: "Corrupt
    # JPEG data: premature end of data segment").
    with open(folder + "/plain.jpg", "rb") as f:
        jpeg = f.read()
    sos = jpeg.index(b"\xff\xda")
    scan = sos + 2 + struct.unpack_from(">H", jpeg, sos + 2)[0]
    middle = scan + (len(jpeg) - 2 - scan) // 3
    write(folder + "/marker.jpg", jpeg[:middle] + b"\xff\xd0" + jpeg[middle:])
    # A GIF without its trailer still codes every row.
    with open(folder + "/plain.gif", "rb") as f:
        gif = f.read()
    assert gif.endswith(b"\0;")
    write(folder + "/notrailer.gif", gif[:-1])
    # A PICT ending after its pixels, without its end opcode.
    with open(folder + "/plain.pict", "rb") as f:
        pict = f.read()
    assert pict.endswith(b"\0\xff")
    write(folder + "/noend.pict", pict[:-2])
    ig4(folder)
    rlc(folder)


def trailer(entries):
    """The 344-byte raster trailer: (type, file kind, records, offset, size) entries."""
    data = bytes(8) + bytes([0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A]) + bytes(6)
    data += struct.pack("<h", len(entries))
    for index, (entry, file_kind, records, offset, size) in enumerate(entries):
        data += struct.pack("<hhhhii", entry, file_kind if index == 0 else 0, 0, records, offset, size)
    return data + bytes(344 - len(data))


def ig4(folder):
    """An IG4 file of group 4 strips from libtiff, whole and with its last
    strip cut in half (its trailer kept)."""
    tool(folder, "pnmtotiff -miniswhite page.pbm > page.tif && tiffcp -c g4 -f lsb2msb -r 8 page.tif g4.tif")
    tiff = Image.open(folder + "/g4.tif")
    offsets, counts = list(tiff.tag_v2[273]), list(tiff.tag_v2[279])
    with open(folder + "/g4.tif", "rb") as f:
        raw = f.read()
    width, height = tiff.size
    for name, last in (("plain.ig4", 1.0), ("cut_plain.ig4", 0.5)):
        strips = [raw[o : o + c] for o, c in zip(offsets, counts)]
        strips[-1] = strips[-1][: int(len(strips[-1]) * last)]
        data = struct.pack(">HH", height, width)
        starts = []
        for strip in strips:
            starts.append(len(data))
            data += strip
        end = len(data)
        directory_at = len(data)
        data += struct.pack("<hhI", len(strips), 8, 0) + b"".join(struct.pack("<i", o) for o in starts)
        data += bytes(1032 - (len(data) - directory_at))
        write(folder + "/" + name, data + trailer([(1, 5, 0, 0, end), (3, 0, 0, directory_at, 1032)]))


def rlc(folder):
    """An RLC picture of 30 rows of runs, whole and with its last ten rows
    missing (its trailer kept)."""
    width, height = 40, 30
    for name, rows in (("plain.rlc", height), ("cut_plain.rlc", height - 10)):
        data = struct.pack(">HH", height, width)
        for row in range(rows):
            data += struct.pack(">HHH", 1, row, row + 10)
        # Its header block: placement, resolution and foreground colour.
        header_at = len(data)
        data += struct.pack("<IHHddddd", 0, height, width, 0.0, 0.0, 1.0, 100.0, 0.0) + struct.pack("<IhhH", 0, 1, 0, 1)
        data += bytes(208 - (len(data) - header_at))
        write(folder + "/" + name, data + trailer([(2, 2, 0, header_at, 208)]))


def large(path, width, height, adam7):
    """White, streamed: never more than one row in memory."""
    compressor = zlib.compressobj(1)
    # Adam7's seven passes: first row and column, row and column steps.
    passes = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
    passes = passes if adam7 else [(0, 0, 1, 1)]
    with open(path, "wb") as f:
        header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 1 if adam7 else 0)
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header))
        for top, left, row_step, column_step in passes:
            columns = (width - left + column_step - 1) // column_step if width > left else 0
            rows = (height - top + row_step - 1) // row_step if height > top else 0
            if columns == 0:
                continue
            row = b"\0" + b"\xff" * columns
            for _ in range(rows):
                data = compressor.compress(row)
                if data:
                    f.write(chunk(b"IDAT", data))
        f.write(chunk(b"IDAT", compressor.flush()) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if sys.argv[1] == "damaged":
        damaged(sys.argv[2])
    else:
        large(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), len(sys.argv) > 5 and sys.argv[5] == "adam7")
