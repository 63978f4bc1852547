#!/usr/bin/python3
"""Makes the small image files the image tests decode and the fuzzer starts from.

    /usr/bin/python3 tests/data/make_fixtures.py

Needs Debian's Pillow (python3-pil) and ImageMagick's convert (for 16-bit and
interlaced PNG and RLE8 and 32-bit BMP, which Pillow does not write). The files are
kept in the repository; run this again only to change them. Every picture's
expected pixels are written down in tests/image/test_support.h and decode_test.cpp.
"""

import os
import struct
import subprocess
import zlib

from PIL import Image, PngImagePlugin

HERE = os.path.dirname(os.path.abspath(__file__))

# The 5 x 3 pattern, top row first (test_support.h holds the same table).
PATTERN = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)],
    [(255, 255, 0), (0, 255, 255), (255, 0, 255), (128, 128, 128), (10, 20, 30)],
    [(200, 100, 50), (50, 100, 200), (1, 2, 3), (250, 240, 230), (64, 0, 128)],
]
# Grey levels of the 5 x 3 grey pattern: 20 x + 70 y + 5, y from the top.
GREY = [[20 * x + 70 * y + 5 for x in range(5)] for y in range(3)]
# Quadrants of the 16 x 16 JPEG pictures: top-left, top-right, bottom-left, bottom-right.
QUADS = [(230, 30, 30), (30, 200, 60), (30, 60, 220), (240, 220, 40)]
GREY_QUADS = [30, 90, 160, 230]


def path(name):
    return os.path.join(HERE, name)


def pattern_image():
    img = Image.new("RGB", (5, 3))
    for y, row in enumerate(PATTERN):
        for x, c in enumerate(row):
            img.putpixel((x, y), c)
    return img


def grey_image():
    img = Image.new("L", (5, 3))
    for y in range(3):
        for x in range(5):
            img.putpixel((x, y), GREY[y][x])
    return img


def quad_image(colours, mode="RGB"):
    img = Image.new(mode, (16, 16))
    for y in range(16):
        for x in range(16):
            img.putpixel((x, y), colours[(y // 8) * 2 + (x // 8)])
    return img


def ramp_image(w, h):
    """x in red, y (from the top) in green, a mix in blue."""
    img = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            img.putpixel((x, y), ((x * 16) & 255, (y * 16) & 255, (255 - x * 8 - y * 4) & 255))
    return img


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def main():
    # --- PNG ---------------------------------------------------------------
    info = PngImagePlugin.PngInfo()
    info.add(b"gAMA", struct.pack(">I", 10000))  # gamma 0.1: a decoder that applied it would change every value
    pattern_image().save(path("rgb_gamma.png"), pnginfo=info)

    # Palette pictures: entry y * 5 + x holds the pattern's colour, pixel (x, y) names it.
    pal = Image.new("P", (5, 3))
    pal.putpalette([v for row in PATTERN for c in row for v in c] + [0, 0, 0])
    for y in range(3):
        for x in range(5):
            pal.putpixel((x, y), y * 5 + x)
    pal.save(path("palette4.png"), bits=4)
    pal.save(path("palette_trns.png"), transparency=0)
    grey_image().save(path("grey.png"))
    one = Image.new("1", (8, 2))
    for x in range(8):
        one.putpixel((x, 0), 255 if x % 2 == 0 else 0)  # top row: white, black, ...
        one.putpixel((x, 1), 255 if x < 4 else 0)       # bottom row: four white, four black
    one.save(path("grey1.png"))

    rgba = Image.new("RGBA", (5, 3))
    for y, row in enumerate(PATTERN):
        for x, c in enumerate(row):
            rgba.putpixel((x, y), c + (0 if (x + y) % 2 == 0 else 128,))
    rgba.save(path("rgba.png"))
    la = Image.new("LA", (5, 3))
    for y in range(3):
        for x in range(5):
            la.putpixel((x, y), (GREY[y][x], 0))
    la.save(path("grey_alpha.png"))

    convert(path("rgb_gamma.png"), "-depth", "16", "PNG48:" + path("rgb16.png"))
    ramp_image(16, 16).save(path("ramp.png"))
    convert(path("ramp.png"), "-interlace", "PNG", "PNG24:" + path("interlaced.png"))
    os.remove(path("ramp.png"))

    # damaged PNG files
    whole = open(path("interlaced.png"), "rb").read()
    open(path("truncated.png"), "wb").write(whole[: len(whole) * 2 // 3])
    idat = whole.index(b"IDAT")
    broken = bytearray(whole)
    broken[idat + 6] ^= 0x55  # inside the compressed data: the chunk's CRC no longer matches
    open(path("bad_crc.png"), "wb").write(bytes(broken))
    sig = b"\x89PNG\r\n\x1a\n"
    huge = sig + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)) + png_chunk(b"IEND", b"")
    open(path("huge_header.png"), "wb").write(huge)
    open(path("not_an_image.png"), "wb").write(b"This is a text file that only pretends to be a picture.\n")

    # --- JPEG --------------------------------------------------------------
    quad_image(QUADS).save(path("baseline.jpg"), quality=95, subsampling=0)
    quad_image(QUADS).save(path("progressive.jpg"), quality=95, subsampling=0, progressive=True)
    quad_image(GREY_QUADS, "L").save(path("grey.jpg"), quality=95)
    quad_image(QUADS).convert("CMYK").save(path("cmyk.jpg"), quality=95)
    whole = open(path("baseline.jpg"), "rb").read()
    open(path("truncated.jpg"), "wb").write(whole[: len(whole) // 2])
    # A progressive file whose frame header claims 16384 x 16384 (2^28 pixels, just
    # inside the kit's limit): decoding it would need gigabytes of coefficients.
    data = bytearray(open(path("progressive.jpg"), "rb").read())
    sof = data.index(b"\xff\xc2")
    struct.pack_into(">HH", data, sof + 5, 16384, 16384)
    open(path("huge_progressive.jpg"), "wb").write(bytes(data))

    # --- TIFF --------------------------------------------------------------
    second = Image.new("RGB", (4, 4), (255, 0, 255))
    pattern_image().save(path("two_pages.tif"), save_all=True, append_images=[second])
    pattern_image().save(path("deflate.tif"), compression="tiff_adobe_deflate")
    pal.save(path("palette.tif"))
    whole = open(path("deflate.tif"), "rb").read()
    open(path("truncated.tif"), "wb").write(whole[:40])

    # --- BMP ---------------------------------------------------------------
    pattern_image().save(path("bmp24.bmp"))
    pal.save(path("bmp8.bmp"))
    one.save(path("bmp1.bmp"))
    convert(path("palette4.png"), "-type", "Palette", "-compress", "RLE", "BMP3:" + path("rle8.bmp"))
    convert(path("rgba.png"), "BMP:" + path("bmp32_alpha.bmp"))
    # A top-down file: the same 24-bit picture with its rows reversed and a negative height.
    data = bytearray(open(path("bmp24.bmp"), "rb").read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = [bytes(data[offset + r * stride: offset + (r + 1) * stride]) for r in range(height)]
    data[offset: offset + stride * height] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -height)
    open(path("top_down.bmp"), "wb").write(bytes(data))
    whole = open(path("bmp24.bmp"), "rb").read()
    open(path("truncated.bmp"), "wb").write(whole[: len(whole) - 20])
    zero = bytearray(whole)
    struct.pack_into("<i", zero, 18, 0)
    open(path("zero_width.bmp"), "wb").write(bytes(zero))

    # Checks that the tools wrote what the tests expect.
    def ihdr(name):
        d = open(path(name), "rb").read()
        return struct.unpack(">IIBBBBB", d[16:29])
    assert ihdr("rgb16.png")[2] == 16 and ihdr("rgb16.png")[3] == 2, ihdr("rgb16.png")
    assert ihdr("interlaced.png")[6] == 1, ihdr("interlaced.png")
    assert ihdr("palette4.png")[2:4] == (4, 3), ihdr("palette4.png")
    assert ihdr("grey1.png")[2:4] == (1, 0), ihdr("grey1.png")
    rle = open(path("rle8.bmp"), "rb").read()
    assert struct.unpack_from("<HI", rle, 28) == (8, 1), struct.unpack_from("<HI", rle, 28)
    print("fixtures written to", HERE)


if __name__ == "__main__":
    main()
