#!/usr/bin/python3
"""Makes the CCITT fixtures of the coder tests in a folder.

A page of text, lines and blocks (odd width, so rows end inside a byte) as
PBM; its group 3 code from pbmtog3, and from libtiff (tiffcp -c g3, g3:2d
and g4) with the one strip cut out of the TIFF file as raw code, its bit
order noted in the name.
"""
import os
import subprocess
import sys

from PIL import Image, ImageDraw

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(command):
    try:
        subprocess.run(command, shell=True, cwd=out, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        pass


W, H = 1001, 150
page = Image.new("1", (W, H), 1)
draw = ImageDraw.Draw(page)
for line in range(6):
    draw.text((10 + line * 7, 5 + line * 20), "CCITT page line %d: the quick brown fox 0123456789" % line, fill=0)
draw.rectangle((700, 10, 990, 60), fill=0)
draw.rectangle((720, 20, 760, 40), fill=1)
draw.line((0, 140, 1000, 100), fill=0, width=3)
for x in range(0, W, 3):
    page.putpixel((x, 145), 0)
page.putpixel((W - 1, 0), 0)
page.save(path("page.pbm"))

run("pbmtog3 -nofixedwidth page.pbm > page_mh.g3")
run("pnmtotiff -miniswhite page.pbm > page.tif")
for name, compression in (("g3", "g3"), ("g3_2d", "g3:2d"), ("g4", "g4")):
    run("tiffcp -c %s -r 100000 page.tif page_%s.tif" % (compression, name))
    try:
        tiff = Image.open(path("page_%s.tif" % name))
        offset = tiff.tag_v2[273]
        count = tiff.tag_v2[279]
        offset = offset[0] if isinstance(offset, tuple) else offset
        count = count[0] if isinstance(count, tuple) else count
        fill = tiff.tag_v2.get(266, 1)
        with open(path("page_%s.tif" % name), "rb") as f:
            f.seek(offset)
            data = f.read(count)
        with open(path("strip_%s_%s.raw" % (name, "msb" if fill == 1 else "lsb")), "wb") as f:
            f.write(data)
    except Exception:
        pass

# CALS files of the page from ImageMagick and GDAL.
run("convert page.pbm CALS:page_im.cal")
run("gdal_translate -q -of CALS page.tif page_gdal.cal")
