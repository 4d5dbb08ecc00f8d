# Makes the JPEG fixtures of the codec tests with libjpeg-turbo's cjpeg,
# wrjpgcom and djpeg and with ImageMagick, and beside each JPEG the image
# djpeg decodes from it with the fast integer transform, as PPM or PGM.
#   python3 jpeg_fixtures.py <folder>
import os
import random
import subprocess
import sys

folder = sys.argv[1]
random.seed(40)


def path(name):
    return os.path.join(folder, name)


def tool(*command, output=None, warnings=False):
    with open(path(output), "wb") as out:
        done = subprocess.run(list(command), stdout=out, stderr=subprocess.DEVNULL)
    # libjpeg-turbo's tools answer 2 when they warned.
    if done.returncode not in ((0, 2) if warnings else (0,)):
        raise subprocess.CalledProcessError(done.returncode, command)


def smooth_ppm(name, width, height, gray=False):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            base = (x * 7 + y * 5) % 256
            if gray:
                data.append((base + random.randint(0, 20)) % 256)
            else:
                data += bytes([(base + random.randint(0, 20)) % 256, (x * 11) % 256, (y * 13 + x) % 256])
    magic = b"P5" if gray else b"P6"
    open(path(name), "wb").write(magic + b"\n%d %d\n255\n" % (width, height) + bytes(data))


def decoded(name, warnings=False):
    tool("djpeg", "-dct", "fast", "-pnm", path(name + ".jpg"), output=name + ".pnm", warnings=warnings)


smooth_ppm("source.ppm", 37, 23)
smooth_ppm("source.pgm", 37, 23, gray=True)
smooth_ppm("ten.ppm", 13, 10)

tool("cjpeg", "-quality", "85", path("source.ppm"), output="baseline.jpg")
tool("cjpeg", "-progressive", path("source.ppm"), output="progressive.jpg")
tool("cjpeg", "-grayscale", path("source.ppm"), output="grayscale.jpg")
tool("cjpeg", path("source.pgm"), output="gray.jpg")
tool("cjpeg", "-arithmetic", path("source.ppm"), output="arithmetic.jpg")
tool("cjpeg", "-quality", "95", path("ten.ppm"), output="ten.jpg")
tool("cjpeg", "-optimize", "-restart", "1", path("source.ppm"), output="restart.jpg")
subprocess.run(["convert", path("source.ppm"), "-colorspace", "CMYK", "-quality", "90", path("cmyk.jpg")], check=True)
# Flat CMYK images: inks (0, 255, 127, 0) are stored inverted as (255, 0, 128, 255);
# full black ink is stored as K = 0.
subprocess.run(["convert", "-size", "16x16", "xc:cmyk(0,255,127,0)", "-quality", "100", path("flatcmyk.jpg")],
               check=True)
subprocess.run(["convert", "-size", "16x16", "xc:cmyk(0,255,127,255)", "-quality", "100", path("blackcmyk.jpg")],
               check=True)
for name in ("baseline", "progressive", "grayscale", "gray", "ten", "restart", "cmyk", "arithmetic"):
    decoded(name)

# The same images decoded reduced by libjpeg's scaled transforms, as
# baseline_4.pnm for a quarter of the size (sides rounded up).
for name in ("baseline", "progressive", "grayscale", "restart"):
    for reduction in (2, 4, 8):
        tool("djpeg", "-dct", "fast", "-scale", "1/%d" % reduction, "-pnm", path(name + ".jpg"),
             output="%s_%d.pnm" % (name, reduction))

# Densities: ImageMagick's 300 dpi, and cjpeg's header set to a ratio of 2 to 3.
subprocess.run(["convert", path("source.ppm"), "-density", "300", "-units", "PixelsPerInch", path("dpi.jpg")],
               check=True)
subprocess.run(["convert", path("source.ppm"), "-density", "20", "-units", "PixelsPerCentimeter",
                path("dpcm.jpg")], check=True)
jfif = bytearray(open(path("baseline.jpg"), "rb").read())
assert jfif[6:11] == b"JFIF\0" and jfif[13] == 0
jfif[14:18] = bytes([0, 2, 0, 3])
open(path("ratio.jpg"), "wb").write(bytes(jfif))

# Two comments, in this order.
tool("wrjpgcom", "-comment", "first comment", path("baseline.jpg"), output="onecomment.jpg")
tool("wrjpgcom", "-comment", "second", path("onecomment.jpg"), output="comments.jpg")

# Damage: a header that stops at once, a table of a wrong length, and image data cut short.
whole = open(path("baseline.jpg"), "rb").read()
open(path("signature.jpg"), "wb").write(b"\xff\xd8\xff\xe0")
open(path("badtable.jpg"), "wb").write(b"\xff\xd8\xff\xdb\x00\x02" + bytes(64))
open(path("cut.jpg"), "wb").write(whole[: len(whole) - 200])
decoded("cut", warnings=True)
# Every row whole, but after the scan a segment the file ends inside, in
# place of the end-of-image marker.
assert whole.endswith(b"\xff\xd9")
open(path("cuttail.jpg"), "wb").write(whole[:-2] + b"\xff\xe1\x03\xe8tail")
