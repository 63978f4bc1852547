#!/usr/bin/env python3
"""cardpictures: what it makes of a folder of someone's pictures.

Each case lays out a small folder, runs the tool, and checks its exit status,
what it said (every problem once, nothing misleading after it), the pictures it
wrote, and that the pictures folder is exactly as it was.

Usage: cardpictures_test.py CARDPICTURES [unittest arguments]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_files import (exif_orientation_segment, flat, framed, halves, png_claiming_size,  # noqa: E402
                           png_header, quadrants, read_rgb, snapshot, stored_for, write_animation, write_oriented,
                           write_picture, write_transparent)

TOOL = None

RED, GREEN, BLUE, YELLOW, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 255, 255)


def card_folder(**pictures):
    """A setup: file name -> (width, height, drawing[, kind])."""
    def setup(folder):
        for name, made in pictures.items():
            write_picture(os.path.join(folder, name), *made)
    return setup


def standard(**more):
    """A 640 x 480 border and two fitting pages, plus or minus some files (None removes one)."""
    files = {"border.png": (640, 480, flat(BLUE)), "page1.png": (300, 430, flat(RED)),
             "page2.png": (300, 430, flat(GREEN))}
    files.update(more)
    return card_folder(**{k: v for k, v in files.items() if v is not None})


def text_file(name, text):
    def setup(folder):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return setup


def binary_file(name, data):
    def setup(folder):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return setup


def both(*setups):
    def setup(folder):
        for s in setups:
            s(folder)
    return setup


class Case:
    def __init__(self, name, setup, status, said=(), wrote=None, quiet_stdout=False, unsaid=()):
        self.name = name
        self.setup = setup
        self.status = status
        self.said = said          # texts that must appear in the output, in any order
        self.unsaid = unsaid      # texts that must not
        self.wrote = wrote or {}  # written file -> (width, height); None: must not exist
        self.quiet_stdout = quiet_stdout


# Folder problems: each gives one message on stderr, naming the files it saw.
FOLDER_CASES = [
    Case("capitalised Border.png is the border", standard(**{"border.png": None, "Border.png": (640, 480, flat(BLUE))}),
         0, wrote={"border.png": (640, 480)}),
    Case("page01, 'Page 2' and PAGE_3.JPG are pages 1 to 3",
         standard(**{"page1.png": None, "page2.png": None, "page01.png": (300, 430, flat(RED)),
                     "Page 2.png": (300, 430, flat(GREEN)), "PAGE_3.JPG": (300, 430, flat(WHITE), "jpeg")}),
         0, said=["3 of 5 pages"], wrote={"page1.png": (300, 430), "page2.png": (300, 430), "page3.png": (300, 430)}),
    # A card of five pages is whole: no word of pages missing; one of four is told.
    Case("five pages: no word of missing pages",
         standard(**{"page%d.png" % n: (300, 430, flat(WHITE)) for n in (3, 4, 5)}),
         0, unsaid=["missing", "of 5 pages"], wrote={"page5.png": (300, 430)}),
    Case("four pages: the fifth is missing",
         standard(**{"page%d.png" % n: (300, 430, flat(WHITE)) for n in (3, 4)}),
         0, said=["4 of 5 pages; the book leaves the missing ones out"], wrote={"page5.png": None}),
    Case("a PNG named page1.jpg is read as the PNG it is",
         standard(**{"page1.png": None, "page1.jpg": (300, 430, flat(RED))}), 0, wrote={"page1.png": (300, 430)}),
    Case("a TIFF named border.png and a BMP with no name ending",
         standard(**{"border.png": (640, 480, flat(BLUE), "tiff"), "page2.png": None,
                     "page2": (300, 430, flat(GREEN), "bmp")}),
         0, wrote={"border.png": (640, 480), "page2.png": (300, 430)}),
    Case("a 16-bit RGBA border becomes 8-bit RGB", standard(**{"border.png": (640, 480, flat(BLUE), "png16")}),
         0, wrote={"border.png": (640, 480)}),
    Case("a GIF page is read as a picture, and its size kept",
         standard(**{"page1.png": None, "page2.png": None, "page1.gif": (300, 430, flat(RED), "gif")}),
         0, said=["1 of 5 pages"], wrote={"page1.png": (300, 430)}),
    Case("page1.png beside page1.jpg: two files for page 1",
         standard(**{"page1.jpg": (300, 430, flat(RED), "jpeg")}),
         1, said=["has 2 files for page 1: page1.jpg, page1.png; keep only one"]),
    Case("page01.png beside page1.png: two files for page 1",
         standard(**{"page01.png": (300, 430, flat(RED))}),
         1, said=["has 2 files for page 1: page01.png, page1.png; keep only one"]),
    Case("two borders", standard(**{"Border.jpg": (640, 480, flat(BLUE), "jpeg")}),
         1, said=["has 2 files for the border: Border.jpg, border.png; keep only one"]),
    Case("no border: the files it holds are named",
         both(standard(**{"border.png": None}), text_file("notes.txt", "for Anna")),
         1, said=["has no border", "the folder holds notes.txt"]),
    Case("no pages: the files it holds are named",
         standard(**{"page1.png": None, "page2.png": None, "cover.png": (300, 430, flat(RED))}),
         1, said=["has no pages", "the folder holds cover.png"]),
    Case("page6 and page0 are not pages of the card",
         standard(**{"page6.png": (300, 430, flat(RED)), "page0.png": (300, 430, flat(RED))}),
         1, said=["page0.png, page6.png are not among them"]),
    Case("a text file named page2.tif", both(standard(**{"page2.png": None}), text_file("page2.tif", "not a tiff")),
         1, said=["page2.tif is not a picture the card can use: choose a photo, or a picture saved as JPEG, PNG, "
                  "WebP, GIF, TIFF or BMP"]),
    Case("a PNG cut short", both(standard(**{"page2.png": None}), lambda d: cut_short(d, "page2.png")),
         1, said=["page2.png: it is a PNG file, but it is damaged"]),
    Case("a page past the card's pixel limit is named with its size",
         both(standard(**{"page2.png": None}), binary_file("page2.png", png_claiming_size(8200, 8200))),
         1, said=["page2.png is 8200 x 8200, 67,240,000 pixels: the card takes at most 67,108,864 in a picture; "
                  "save it smaller (half its width and height is plenty: the card is 640 x 480)"],
         unsaid=["it is damaged"]),
    Case("an empty border", both(standard(**{"border.png": None}), text_file("border.png", "")),
         1, said=["border.png is empty: it holds no picture"]),
    Case("a pipe named page2.png is not waited on", both(standard(**{"page2.png": None}),
                                                          lambda d: os.mkfifo(os.path.join(d, "page2.png"))),
         1, said=["page2.png: it is not a plain file"]),
    Case("a folder named page3", both(standard(), lambda d: os.mkdir(os.path.join(d, "page3"))),
         1, said=["page3: it is not a plain file"]),
]

# Names that are almost those of a picture: passed over, each named once with
# what kept it from being read, and the folder still made into a card.
NEAR_MISS_CASES = [
    Case("page\u00e92, page\uff13, 'page 1 .bmp' and page4<newline>.png are named, the rest is a card",
         standard(**{"page1.png": None, "pag\u00e92.png": (300, 430, flat(GREEN)),
                     "page\uff13.png": (300, 430, flat(WHITE)), "page 1 .bmp": (300, 430, flat(RED), "bmp"),
                     "page4\n.png": (300, 430, flat(WHITE)), "page5.png": (300, 430, flat(WHITE))}),
         0, said=["2 of 5 pages",
                  '"pag\u00e92.png" is not read: its name looks like a name of page 2 but has the accented letter '
                  '\u00e9; the maker reads only names in plain letters, digits and single spaces (rename it page2.png)',
                  '"page\uff13.png" is not read: its name looks like a name of page 3 but has the full-width '
                  'character \uff13 (U+FF13)', "(rename it page3.png)",
                  '"page 1 .bmp" is not read: its name looks like a name of page 1 but has a space before the dot',
                  '"page4\\n.png" is not read: its name looks like a name of page 4 but has a line break in the name'],
         wrote={"page2.png": (300, 430), "page5.png": (300, 430), "page1.png": None, "page3.png": None}),
    Case("a border with a Cyrillic o, a leading space and a no-break space are named",
         standard(**{"b\u043erder.png": (640, 480, flat(RED)), " page3.png": (300, 430, flat(WHITE)),
                     "page\u00a04.png": (300, 430, flat(WHITE))}),
         0, said=['"b\u043erder.png" is not read: its name looks like the border\'s but has the letter \u043e (U+043E) '
                  'of another alphabet, which looks like o',
                  '" page3.png" is not read: its name looks like a name of page 3 but has a space at the start',
                  '"page\u00a04.png" is not read: its name looks like a name of page 4 but has a space that is not a '
                  'plain space (U+00A0)', "2 of 5 pages"],
         wrote={"border.png": (640, 480), "page3.png": None, "page4.png": None}),
    Case("a zero-width space inside page1's name is named, not passed over as some other file",
         standard(**{"page1.png": None, "page\u200b1.png": (300, 430, flat(RED))}),
         0, said=['"page\u200b1.png" is not read: its name looks like a name of page 1 but has an invisible '
                  'character (U+200B)', "1 of 5 pages"],
         wrote={"page1.png": None, "page2.png": (300, 430)}),
    Case("names that are simply other files are not named", standard(**{"pages.png": (30, 30, flat(RED)),
                                                                         "page1 copy.png": (30, 30, flat(RED)),
                                                                         "borders.png": (30, 30, flat(RED))}),
         0, said=["2 of 5 pages"], unsaid=["is not read"]),
]

# What is done to the sizes: the border to exactly 640 x 480, every page by the
# same factor, a page that would not fit its half of the spread fitted into it.
SIZE_CASES = [
    Case("a 640 x 480 border: nothing scaled", standard(), 0, quiet_stdout=True,
         wrote={"border.png": (640, 480), "page1.png": (300, 430), "page2.png": (300, 430), "page3.png": None}),
    Case("an 800 x 600 border: everything by 0.8",
         standard(**{"border.png": (800, 600, flat(BLUE)), "page1.png": (250, 375, flat(RED)),
                     "page2.png": (250, 375, flat(GREEN))}),
         0, said=["the border (border.png) is 800 x 600, larger than the card (640 x 480): the card shows it, and "
                  "every page with it, at 80% of its size"],
         wrote={"border.png": (640, 480), "page1.png": (200, 300), "page2.png": (200, 300)}),
    Case("a 4000 x 3000 border: everything by 0.16",
         standard(**{"border.png": (4000, 3000, flat(BLUE)), "page1.png": (1500, 2250, flat(RED)),
                     "page2.png": (1500, 2250, flat(GREEN))}),
         0, said=["at 16% of its size"], unsaid=["is larger than", "is only"],
         wrote={"border.png": (640, 480), "page1.png": (240, 360), "page2.png": (240, 360)}),
    Case("a 2 x 1 border: by 320, with bands above and below",
         standard(**{"border.png": (2, 1, halves(RED, BLUE)), "page1.png": (1, 1, flat(GREEN)), "page2.png": None}),
         0, said=["the border (border.png) is 2 x 1, smaller than the card (640 x 480): the card enlarges it, and every "
                  "page with it, 320 times, so the card looks blurred; for a sharp card choose a border of at least "
                  "640 x 480; it is not 4:3 like the card, so it fills the card's width at 640 x 320 and bands in the "
                  "colours of its top and bottom edges fill the card above and below it"],
         wrote={"border.png": (640, 480), "page1.png": (320, 320)}),
    Case("a first page over half the card is fitted into 320 x 480",
         standard(**{"page1.png": (400, 600, flat(RED)), "page2.png": None}),
         0, said=["page1.png (400 x 600) is larger than the first page, which has room for 320 x 480 (half the "
                  "card): it is made 320 x 480, proportions kept"], unsaid=["strip", "column"],
         wrote={"page1.png": (320, 480)}),
    Case("a 3000 x 2000 right page is fitted into the right half above the spread's foot",
         standard(**{"page2.png": (3000, 2000, flat(GREEN))}),
         0, said=["page2.png (3000 x 2000) is larger than a page on the right, which has room for 320 x 455: it is "
                  "made 320 x 213, proportions kept"],
         wrote={"page1.png": (300, 430), "page2.png": (320, 213)}),
    Case("a later left page wider than the first would cross the spine: fitted to the first page's width",
         standard(**{"page3.png": (320, 430, flat(WHITE))}),
         0, said=["page3.png (320 x 430) is larger than a page on the left, which has room for 300 x 455 (as wide as "
                  "the first page at most, so that it ends at the spine): it is made 300 x 403, proportions kept"],
         wrote={"page3.png": (300, 403)}),
    Case("an exact size with a fraction of .5 or more is rounded up, below .5 down: 301 x 431 by 0.8 is 241 x 345",
         standard(**{"border.png": (800, 600, flat(BLUE)), "page1.png": (301, 431, flat(RED)),
                     "page2.png": (303, 433, flat(GREEN))}),
         0, wrote={"page1.png": (241, 345), "page2.png": (242, 346)}),  # 240.8 x 344.8, 242.4 x 346.4
    Case("a fraction of exactly .5 is rounded up: 61 x 87 by 2.5 is 153 x 218",
         standard(**{"border.png": (256, 192, flat(BLUE)), "page1.png": (61, 87, flat(RED)), "page2.png": None}),
         0, said=["enlarges it, and every page with it, 2.5 times, so the card looks a little soft; a border of at "
                  "least 640 x 480 looks sharper"], wrote={"page1.png": (153, 218)}),  # 152.5 x 217.5
    # Odd pictures: what the card will look like, in words, and what to choose instead.
    Case("a 1 x 1 border: every page enlarged 480 times, a phone photo made to fit",
         standard(**{"border.png": (1, 1, flat(BLUE)), "page1.png": (1200, 1600, flat(RED)), "page2.png": None}),
         0, said=["the border (border.png) is 1 x 1, smaller than the card (640 x 480): the card enlarges it, and every "
                  "page with it, 480 times, so the card looks blurred; for a sharp card choose a border of at least "
                  "640 x 480",
                  "page1.png is larger than the first page, which has room for 320 x 480 (half the card): enlarged 480 "
                  "times, as the border is, it would be 576000 x 768000; it is made 320 x 426, proportions kept"],
         unsaid=["scaled by"], wrote={"border.png": (640, 480), "page1.png": (320, 426)}),
    Case("a 10000 x 1000 panorama page is a thin strip, and says what fills a page",
         standard(**{"page1.png": (10000, 1000, flat(RED)), "page2.png": None}),
         0, said=["page1.png (10000 x 1000) is larger than the first page, which has room for 320 x 480 (half the "
                  "card): it is made 320 x 32, proportions kept; so much wider than high, it is a thin strip across "
                  "its page: a photo taken upright (portrait), or cut to about 2:3, fills the page"],
         wrote={"page1.png": (320, 32)}),
    Case("a 100 x 2000 page is a narrow column",
         standard(**{"page2.png": (100, 2000, flat(GREEN))}),
         0, said=["page2.png (100 x 2000) is larger than a page on the right, which has room for 320 x 455: it is made "
                  "22 x 455, proportions kept; so much higher than wide, it is a narrow column on its page"],
         wrote={"page2.png": (22, 455)}),
    Case("a 20 x 20 page is small on its page; a 100 x 100 one (a third of its room across) is not",
         standard(**{"page2.png": (20, 20, flat(GREEN)), "page3.png": (100, 100, flat(GREEN))}),
         0, said=["page2.png is only 20 x 20 on the card, small on its page (which has room for 320 x 455): a larger "
                  "photo fills more of it"], unsaid=["page3.png is only", "page1.png"],
         wrote={"page2.png": (20, 20)}),
    Case("a phone's page under a 4000 x 3000 border is shown at 16% and made to fit",
         standard(**{"border.png": (4000, 3000, flat(BLUE)), "page1.png": (3000, 4000, flat(RED)), "page2.png": None}),
         0, said=["page1.png is larger than the first page, which has room for 320 x 480 (half the card): at 16% of "
                  "its size, as the border is, it would be 480 x 640; it is made 320 x 426, proportions kept"],
         wrote={"page1.png": (320, 426)}),
    Case("the left and right sides follow the pages there are, not their numbers",
         standard(**{"page2.png": None, "page4.png": (320, 300, flat(GREEN))}),
         0, wrote={"page1.png": (300, 430), "page4.png": (320, 300)}),  # the second page: on the right
]


def patched(kind, width, height, drawing, edits):
    """A picture of that kind with bytes overwritten: edits is [(offset, bytes)],
    or a function of the file's bytes that gives them."""
    def setup(folder):
        path = os.path.join(folder, "made")
        write_picture(path, width, height, drawing, kind)
        with open(path, "rb") as f:
            data = bytearray(f.read())
        os.remove(path)
        for at, new in (edits(bytes(data)) if callable(edits) else edits):
            data[at:at + len(new)] = new
        return bytes(data)
    return setup


def file_of(name, make):
    """A setup that writes the bytes make(folder) gives as name."""
    def setup(folder):
        data = make(folder)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return setup


def vp8l_size(width, height):
    """The 4 bytes of a lossless WebP's header after its signature: its size."""
    return struct.pack("<I", (width - 1) | (height - 1) << 14)


def gif_bytes(screen, frame, lzw=b"\x01\x2c\x00"):
    """A GIF of a logical screen (width, height) and one frame (left, top, width,
    height) in two colours; its data a clear code and an end code (nothing drawn)."""
    return (b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80, 0, 0) + bytes((255, 0, 0, 0, 0, 255)) +
            b"\x2c" + struct.pack("<HHHHB", *frame, 0) + b"\x02" + lzw + b"\x3b")


def every_ispe(width, height):
    """Edits of a HEIF file (HEIC, AVIF) that make every image size box (ispe) say width x height."""
    def edits(data):
        found = [i for i in range(len(data) - 16) if data[i:i + 4] == b"ispe"]
        assert found, "no ispe box"
        return [(i + 8, struct.pack(">II", width, height)) for i in found]
    return edits


def anim_canvas(data):
    """Edits of an animated WebP (VP8X) that make its canvas 10000 x 10000."""
    assert data[12:16] == b"VP8X", data[:32]
    return [(24, struct.pack("<I", 9999)[:3] + struct.pack("<I", 9999)[:3])]


# Hostile files (WebP, GIF, HEIC, AVIF): a size past the card's limit in the header is refused before
# anything is decoded (the message gives the size, and the run takes no more
# than a moment and no memory to speak of); damaged ones are named as damaged.
HOSTILE_CASES = [
    Case("a WebP claiming 16383 x 16383",
         both(standard(**{"page2.png": None}),
              file_of("page2.webp", patched("webp", 30, 30, flat(RED), [(21, vp8l_size(16383, 16383))]))),
         1, said=["page2.webp is 16383 x 16383, 268,402,689 pixels: the card takes at most 67,108,864 in a picture"]),
    Case("an animated WebP whose canvas is 10000 x 10000",
         both(standard(**{"page2.png": None}),
              file_of("page2.webp", lambda d: animation_bytes(d, "webp", anim_canvas))),
         1, said=["page2.webp is 10000 x 10000, 100,000,000 pixels: the card takes at most 67,108,864"]),
    *[Case("%s whose headers (every ispe box) claim 10000 x 10000" % kind,
           both(standard(**{"page2.png": None}),
                file_of("page2." + kind, patched(kind, 64, 48, flat(RED), every_ispe(10000, 10000)))),
           1, said=["page2.%s is 10000 x 10000, 100,000,000 pixels: the card takes at most 67,108,864" % kind])
      for kind in ("heic", "avif")],
    Case("a GIF whose screen is 65535 x 65535",
         both(standard(**{"page2.png": None}), binary_file("page2.gif", gif_bytes((65535, 65535), (0, 0, 2, 2)))),
         1, said=["page2.gif is 65535 x 65535, 4,294,836,225 pixels: the card takes at most 67,108,864"]),
    Case("a GIF of a small screen whose frame is 9000 x 9000",
         both(standard(**{"page2.png": None}), binary_file("page2.gif", gif_bytes((10, 10), (0, 0, 9000, 9000)))),
         1, said=["page2.gif is 9000 x 9000, 81,000,000 pixels: the card takes at most 67,108,864"]),
    Case("a GIF of 8000 x 8000 with no pixel data is damaged, and said so at once",
         both(standard(**{"page2.png": None}), binary_file("page2.gif", gif_bytes((8000, 8000), (0, 0, 8000, 8000)))),
         1, said=["page2.gif: it is a GIF file, but it is damaged"]),
    Case("a GIF with no picture in it", both(standard(**{"page2.png": None}),
                                            binary_file("page2.gif", gif_bytes((4, 4), (0, 0, 4, 4))[:19] + b"\x3b")),
         1, said=["page2.gif: it is a GIF file, but it is damaged"]),
    Case("a WebP cut short",
         both(standard(**{"page2.png": None}),
              file_of("page2.webp", lambda d: patched("webp-lossy", 200, 200, quadrants(RED, GREEN, BLUE, WHITE),
                                                      [])(d)[:300])),
         1, said=["page2.webp: it is a WebP file, but it is damaged"]),
    Case("a WebP that is only a signature",
         both(standard(**{"page2.png": None}),
              binary_file("page2.webp", b"RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0" + bytes(24))),
         1, said=["page2.webp: it is a WebP file, but it is damaged"]),
]

# Formats the card cannot read: what each is, with "a" or "an", and what to do.
UNREAD_CASES = [
    Case("an ICO", both(standard(**{"page2.png": None}), binary_file("page2.png", b"\0\0\1\0" + bytes(40))),
         1, said=["page2.png is an ICO picture, which cannot be opened here: save it again as JPEG or PNG"]),
    Case("a PDF", both(standard(**{"page2.png": None}), binary_file("page2.pdf", b"%PDF-1.4\n" + bytes(40))),
         1, said=["page2.pdf is a PDF document, not a picture: save the page you want as a picture (JPEG or PNG)"]),
    Case("a Photoshop file", both(standard(**{"page2.png": None}), binary_file("page2.psd", b"8BPS" + bytes(40))),
         1, said=["page2.psd is a Photoshop file, which the card cannot read: in the program it was made with, "
                  "export it as JPEG or PNG"]),
]


def animation_bytes(folder, kind, edits):
    """An animated picture's bytes (two frames), with edits."""
    path = os.path.join(folder, "anim")
    write_animation(path, 30, 30, [flat(RED), flat(GREEN)], kind)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    os.remove(path)
    for at, new in edits(bytes(data)):
        data[at:at + len(new)] = new
    return bytes(data)


def close_to(got, want, slack=12):
    return all(abs(a - b) <= slack for a, b in zip(got, want))


def cut_short(folder, name):
    write_picture(os.path.join(folder, name), 300, 430, flat(GREEN))
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])


class CardPicturesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def run_tool(self, source, out):
        return subprocess.run([TOOL, source, out], capture_output=True, text=True, timeout=60)

    def check_case(self, case):
        source = os.path.join(self.work, case.name.replace(" ", "_").replace("/", "_"), "pictures")
        out = os.path.join(os.path.dirname(source), "out")
        os.makedirs(source)
        os.makedirs(out)
        case.setup(source)
        before = snapshot(source)
        run = self.run_tool(source, out)
        said = run.stdout + run.stderr
        self.assertEqual(run.returncode, case.status, said)
        for text in case.said:
            self.assertIn(text, said)
        for text in case.unsaid:
            self.assertNotIn(text, said)
        if case.status != 0:
            # One problem, one line; nothing written.
            self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
            self.assertEqual(os.listdir(out), [])
        else:
            self.assertEqual(run.stderr, "")
        if case.quiet_stdout:
            self.assertNotIn("the border (", run.stdout)
        for name, size in case.wrote.items():
            path = os.path.join(out, name)
            if size is None:
                self.assertFalse(os.path.exists(path), name)
                continue
            width, height, depth, colour_type = png_header(path)
            self.assertEqual((width, height), size, name)
            self.assertEqual((depth, colour_type), (8, 2), name + " is not an 8-bit RGB PNG")
        self.assertEqual(snapshot(source), before, "the pictures folder changed")

    def test_folder_problems_each_get_one_accurate_message(self):
        for case in FOLDER_CASES:
            with self.subTest(case.name):
                self.check_case(case)

    def test_border_scaled_to_the_window_and_every_page_checked(self):
        for case in SIZE_CASES:
            with self.subTest(case.name):
                self.check_case(case)

    def test_names_almost_those_of_pictures_are_named_without_refusing_the_folder(self):
        for case in NEAR_MISS_CASES:
            with self.subTest(case.name):
                self.check_case(case)

    def convert(self, name, pictures, status=0):
        """Runs the tool on a folder of pictures (name -> a setup of its own,
        or (width, height, drawing, kind)); (its output, the folder written)."""
        source = os.path.join(self.work, name, "pictures")
        out = os.path.join(self.work, name, "out")
        os.makedirs(source)
        os.makedirs(out)
        for file, made in pictures.items():
            if callable(made):
                made(os.path.join(source, file))
            else:
                write_picture(os.path.join(source, file), *made)
        run = self.run_tool(source, out)
        self.assertEqual(run.returncode, status, run.stdout + run.stderr)
        return run.stdout + run.stderr, out

    def test_webp_and_gif_pictures_become_the_pixels_of_the_same_picture_as_png(self):
        # The border (800 x 600: scaled) and a page of four colours, each in
        # the format and as PNG: the card's pictures are the same, pixel for pixel.
        corners = quadrants(RED, GREEN, BLUE, YELLOW)
        made = {}
        for kind in ("png", "webp", "gif", "gif-interlaced", "png8"):
            with self.subTest(kind):
                said, out = self.convert(kind, {"border": (800, 600, corners, kind),
                                                "page1": (300, 430, corners, kind)})
                self.assertNotIn("transparent", said)
                self.assertNotIn("animation", said)
                made[kind] = [read_rgb(os.path.join(out, f)) for f in ("border.png", "page1.png")]
                self.assertEqual([m[:2] for m in made[kind]], [(640, 480), (240, 344)])
                if kind != "png":
                    self.assertTrue(made[kind] == made["png"], kind + " made other pixels than the PNG")

    def test_lossy_webp_heic_and_avif_photos_are_read(self):
        # Lossy: the colours as close as their encoders keep them; a HEIC named
        # .jpg is read as the HEIC it is.
        corners = quadrants(RED, GREEN, BLUE, WHITE)
        for kind, name in (("webp-lossy", "page1.webp"), ("heic", "page1.heic"), ("avif", "page1.avif"),
                           ("heic", "page1.jpg")):
            with self.subTest(name=name, kind=kind):
                said, out = self.convert(kind + name, {"border.png": (640, 480, flat(BLUE)),
                                                       name: (300, 430, corners, kind)})
                self.assertEqual(said, "cardpictures: 1 of 5 pages; the book leaves the missing ones out\n")
                width, height, rows = read_rgb(os.path.join(out, "page1.png"))
                self.assertEqual((width, height), (300, 430))
                got = [rows[50][50], rows[50][250], rows[380][50], rows[380][250]]
                self.assertTrue(all(close_to(g, w, 24) for g, w in zip(got, [RED, GREEN, BLUE, WHITE])), got)

    def test_an_animation_gives_its_first_frame_and_says_so(self):
        corners = quadrants(RED, GREEN, BLUE, YELLOW)
        _, out = self.convert("still", {"border.png": (640, 480, flat(BLUE)), "page1.png": (300, 430, corners)})
        still = read_rgb(os.path.join(out, "page1.png"))
        for kind in ("gif", "webp"):
            with self.subTest(kind):
                name = "page1." + kind
                said, out = self.convert(
                    "animated-" + kind,
                    {"border.png": (640, 480, flat(BLUE)),
                     name: lambda path, k=kind: write_animation(path, 300, 430, [corners, flat(WHITE)], k)})
                self.assertIn("cardpictures: %s is an animation: the card shows its first picture, standing still\n"
                              % name, said)
                self.assertTrue(read_rgb(os.path.join(out, "page1.png")) == still, "not the first frame")

    def test_transparency_is_laid_on_white_and_said(self):
        # The top left red, the top right transparent (saved as black), the
        # bottom half blue at half opacity (GIF and a palette PNG: opaque blue,
        # their transparency is all or nothing).
        def drawing(half):
            def rows(width, height):
                top = (bytes(RED) + b"\xff") * (width // 2) + b"\0\0\0\0" * (width - width // 2)
                bottom = (bytes(BLUE) + bytes((half,))) * width
                return [top if y < height // 2 else bottom for y in range(height)]
            return rows
        for kind, half, below in (("png", 128, (127, 127, 255)), ("webp", 128, (127, 127, 255)),
                                  ("gif", 255, BLUE), ("png8", 255, BLUE)):
            for role in ("border", "page1"):
                with self.subTest(kind=kind, role=role):
                    name = role + "." + kind
                    pictures = {"border.png": (640, 480, flat(GREEN)), "page1.png": (300, 430, flat(RED))}
                    del pictures[role + ".png"]
                    size = (640, 480) if role == "border" else (300, 430)
                    pictures[name] = lambda path, k=kind, h=half, s=size: write_transparent(path, *s, drawing(h), k)
                    said, out = self.convert(kind + role, pictures)
                    self.assertIn("cardpictures: %s has transparent parts: the card shows them white, as photo "
                                  "viewers and printers show them\n" % name, said)
                    w, h, rows = read_rgb(os.path.join(out, role + ".png"))
                    self.assertEqual((w, h), size)
                    got = [rows[10][10], rows[10][w - 10], rows[h - 10][w // 2]]
                    self.assertEqual(got, [RED, WHITE, below])
        # An alpha channel that is opaque everywhere: the picture as it is, and no word of it.
        said, out = self.convert("opaque-alpha", {"border.png": (640, 480, flat(GREEN)),
                                                  "page1.png": lambda path: write_transparent(
                                                      path, 300, 430,
                                                      lambda w, h: [(bytes(YELLOW) + b"\xff") * w] * h)})
        self.assertNotIn("transparent", said)
        self.assertEqual(read_rgb(os.path.join(out, "page1.png"))[2][100][100], YELLOW)

    def test_hostile_and_damaged_photos_are_refused_at_once(self):
        for case in HOSTILE_CASES:
            with self.subTest(case.name):
                self.check_case(case)

    def test_formats_the_card_cannot_read_say_what_to_do(self):
        for case in UNREAD_CASES:
            with self.subTest(case.name):
                self.check_case(case)

    def test_photos_are_turned_upright_as_their_orientation_tag_says(self):
        # Each photo, shown as its tag says, is 48 x 64 (portrait, as most phone
        # photos stored on their side) with a red
        # top-left, green top-right, blue bottom-left and white bottom-right
        # quarter; stored turned as a camera stores it (64 x 48 for 5 to 8).
        # The TIFF in strips is 300 x 260 upright, so that the kit reads it a band
        # of strips at a time whichever way it is stored.
        corners = quadrants(RED, GREEN, BLUE, WHITE)
        cases = [(kind, orientation, size) for kind, size in (("jpeg", (48, 64)), ("tiff", (48, 64)),
                                                              ("tiff-strips", (300, 260)))
                 for orientation in range(1, 9)]
        for kind, orientation, (w, h) in cases:
            with self.subTest(kind=kind, orientation=orientation):
                source = os.path.join(self.work, "%s-%d" % (kind, orientation), "pictures")
                out = os.path.join(os.path.dirname(source), "out")
                os.makedirs(source)
                os.makedirs(out)
                standard(**{"page1.png": None})(source)
                write_oriented(os.path.join(source, "page1"), w, h, corners, orientation, kind)
                run = self.run_tool(source, out)
                self.assertEqual(run.returncode, 0, run.stderr)
                width, height, rows = read_rgb(os.path.join(out, "page1.png"))
                self.assertEqual((width, height), (w, h))
                got = [rows[3][3], rows[3][w - 4], rows[h - 4][3], rows[h - 4][w - 4]]
                self.assertTrue(all(close_to(g, w) for g, w in zip(got, [RED, GREEN, BLUE, WHITE])),
                                "corners (top-left, top-right, bottom-left, bottom-right): %r" % got)

    def test_a_webp_photo_is_turned_upright_as_its_exif_says(self):
        # A lossless WebP stored turned, put in the extended form with an EXIF
        # chunk holding the orientation tag (as a camera app writes it).
        corners = quadrants(RED, GREEN, BLUE, WHITE)
        for orientation in (1, 3, 6, 8):
            with self.subTest(orientation=orientation):
                sideways = orientation >= 5
                stored_w, stored_h = (64, 48) if sideways else (48, 64)

                def write(path, o=orientation, w=stored_w, h=stored_h):
                    write_picture(path, w, h, stored_for(o, corners), "webp")
                    with open(path, "rb") as f:
                        simple = f.read()
                    assert simple[12:16] == b"VP8L", simple[:16]
                    exif = exif_orientation_segment(o, big_endian=o % 2 == 0)[4 + 6:]  # the TIFF structure
                    chunk = lambda kind, body: kind + struct.pack("<I", len(body)) + body + b"\0" * (len(body) % 2)
                    vp8x = chunk(b"VP8X", bytes((0x08, 0, 0, 0)) + struct.pack("<I", w - 1)[:3] +
                                 struct.pack("<I", h - 1)[:3])
                    body = b"WEBP" + vp8x + simple[12:] + chunk(b"EXIF", exif)
                    with open(path, "wb") as f:
                        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
                said, out = self.convert("webp-%d" % orientation, {"border.png": (640, 480, flat(YELLOW)),
                                                                   "page1.webp": write})
                width, height, rows = read_rgb(os.path.join(out, "page1.png"))
                self.assertEqual((width, height), (48, 64), said)
                got = [rows[3][3], rows[3][44], rows[60][3], rows[60][44]]
                self.assertEqual(got, [RED, GREEN, BLUE, WHITE])

    def test_a_border_is_turned_upright_before_it_is_measured(self):
        # Stored 480 x 640 with the tag of a portrait photo turned clockwise: upright
        # it is 640 x 480, so nothing is scaled, and a page that fits it fits.
        source = os.path.join(self.work, "pictures")
        out = os.path.join(self.work, "out")
        os.makedirs(source)
        os.makedirs(out)
        standard(**{"border.png": None})(source)
        write_oriented(os.path.join(source, "border.jpg"), 640, 480, quadrants(RED, GREEN, BLUE, WHITE), 6, "jpeg")
        run = self.run_tool(source, out)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("the border (", run.stdout)
        width, height, rows = read_rgb(os.path.join(out, "border.png"))
        self.assertEqual((width, height), (640, 480))
        self.assertTrue(close_to(rows[5][5], RED) and close_to(rows[474][634], WHITE), (rows[5][5], rows[474][634]))
        self.assertEqual(png_header(os.path.join(out, "page1.png"))[:2], (300, 430))

    def test_each_band_of_a_border_takes_the_colour_of_its_own_edge(self):
        # A wide border whose top row is red and bottom row blue: the band above
        # is red, the one below blue; a tall one whose left column is green and
        # right column yellow: green on the left, yellow on the right.
        cases = [
            ("wide", 4, 2, lambda w, h: [bytes(RED) * w, bytes(BLUE) * w],
             [((5, 5), RED), ((634, 79), RED), ((5, 400), BLUE), ((634, 474), BLUE)]),
            ("tall", 2, 4, lambda w, h: [bytes(GREEN) + bytes(YELLOW)] * h,
             [((5, 5), GREEN), ((79, 474), GREEN), ((560, 5), YELLOW), ((634, 474), YELLOW)]),
        ]
        for name, width, height, drawing, points in cases:
            with self.subTest(name):
                source = os.path.join(self.work, name, "pictures")
                out = os.path.join(self.work, name, "out")
                os.makedirs(source)
                os.makedirs(out)
                write_picture(os.path.join(source, "border.png"), width, height, drawing)
                write_picture(os.path.join(source, "page1.png"), 1, 1, flat(WHITE))
                run = self.run_tool(source, out)
                self.assertEqual(run.returncode, 0, run.stderr)
                _, _, rows = read_rgb(os.path.join(out, "border.png"))
                for (x, y), colour in points:
                    self.assertEqual(rows[y][x], colour, "(%d, %d) from the top-left" % (x, y))

    def test_the_bands_of_a_wide_border_take_its_edge_colours(self):
        source = os.path.join(self.work, "pictures")
        out = os.path.join(self.work, "out")
        os.makedirs(source)
        os.makedirs(out)
        # 4 x 1: red, red, blue, blue; shown 640 x 160 in the middle of 480 rows.
        write_picture(os.path.join(source, "border.png"), 4, 1, halves(RED, BLUE))
        write_picture(os.path.join(source, "page1.png"), 1, 1, flat(GREEN))
        self.assertEqual(self.run_tool(source, out).returncode, 0)
        width, height, rows = read_rgb(os.path.join(out, "border.png"))
        self.assertEqual((width, height), (640, 480))
        band = (128, 0, 128)  # the average of the edge row: half red, half blue
        for y in (0, 159, 320, 479):
            self.assertEqual(rows[y][5], band, "row %d" % y)
            self.assertEqual(rows[y][630], band, "row %d" % y)
        for y in (160, 240, 319):
            self.assertEqual(rows[y][5], RED, "row %d" % y)
            self.assertEqual(rows[y][630], BLUE, "row %d" % y)
        # The page, scaled by the same 160, is 160 x 160 and all green.
        self.assertEqual(read_rgb(os.path.join(out, "page1.png"))[:2], (160, 160))

    def test_a_page_left_out_does_not_come_back_from_an_earlier_run(self):
        source = os.path.join(self.work, "pictures")
        out = os.path.join(self.work, "out")
        os.makedirs(source)
        os.makedirs(out)
        standard(**{"page3.png": (300, 430, flat(WHITE))})(source)
        self.assertEqual(self.run_tool(source, out).returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(out, "page3.png")))
        os.remove(os.path.join(source, "page3.png"))
        run = self.run_tool(source, out)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["border.png", "page1.png", "page2.png"])

    def test_the_book_of_a_card_folder_and_what_has_none(self):
        # --book: the layout of the book at rest of a folder of card pictures
        # (its spreads are tested against the book's frames in card_still_test).
        def still(folder, setup=None):
            path = os.path.join(self.work, folder)
            os.makedirs(path, exist_ok=True)
            if setup:
                setup(path)
            before = snapshot(path)
            out = os.path.join(self.work, "book.txt")
            run = subprocess.run([TOOL, "--book", out, path], capture_output=True, text=True, timeout=60)
            self.assertEqual(snapshot(path), before, "the card folder changed")
            made = None
            if os.path.exists(out):
                with open(out, "rb") as f:
                    made = f.read()
                os.remove(out)
            self.assertEqual([n for n in os.listdir(self.work) if n.startswith(".book")], [], "a file left behind")
            return run, made

        run, made = still("card", standard())
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        # The border's size, then one spread: the border, page 1 on the left
        # and page 2 on the right, both centred from the first page's height.
        self.assertEqual(made, b"640 480\n112 0 0 113 20 25 114 320 25\n")
        run, made = still("three", standard(**{"page3.png": (200, 300, flat(WHITE))}))
        self.assertEqual(made, b"640 480\n112 0 0 113 20 25 114 320 25\n112 0 0 115 20 155\n")
        refused = [
            ("a folder that is not there", "gone", None, "does not exist"),
            ("a file", "card/page1.png", None, "is not a folder"),
            ("no border", "no-border", standard(**{"border.png": None}), "has no border.png"),
            ("a border that is no picture", "bad-border", both(standard(), text_file("border.png", "a letter\n")),
             "border cannot be decoded"),
            ("no page that is a picture", "bad-pages", both(standard(**{"page2.png": None}),
                                                             binary_file("page1.png", b"\x89PNG\r\n\x1a\n" * 9)),
             "no page that can be decoded"),
        ]
        for name, folder, setup, said in refused:
            with self.subTest(name):
                if setup is None:
                    run = subprocess.run([TOOL, "--book", os.path.join(self.work, "book.txt"),
                                          os.path.join(self.work, folder)], capture_output=True, text=True, timeout=60)
                    made = None
                else:
                    run, made = still(folder, setup)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(said, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertIsNone(made)
                self.assertFalse(os.path.exists(os.path.join(self.work, "book.txt")))
        run = subprocess.run([TOOL, "--book", os.path.join(self.work, "card")], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage:", run.stderr)

    def test_a_folder_that_is_not_there_or_not_a_folder_is_named_as_such(self):
        # As make-card says it of a pictures folder: what the path is instead
        # of a folder, and what to give. Nothing is written.
        root = os.path.realpath(self.work)
        pictures, out = os.path.join(root, "pictures"), os.path.join(root, "out")
        os.makedirs(pictures)
        os.makedirs(out)
        standard()(pictures)
        os.symlink(os.path.join(root, "gone"), os.path.join(root, "link-to-gone"))
        gone, link, file = os.path.join(root, "gone"), os.path.join(root, "link-to-gone"), \
            os.path.join(pictures, "page1.png")
        give_pictures = "give the folder that holds your pictures"
        give_out = "give the folder to write the card's pictures in"
        cases = [
            ("a pictures folder that does not exist", gone, out,
             gone + " does not exist: " + give_pictures + " (border.*, page1.* ...)"),
            ("a pictures folder under a file", os.path.join(file, "pictures"), out,
             os.path.join(file, "pictures") + " does not exist: " + give_pictures + " (border.*, page1.* ...)"),
            ("a pictures folder that is a link to a place that is gone", link, out,
             link + " does not exist (a link to a place that is gone): " + give_pictures),
            ("a pictures folder that is a file", file, out, file + " is a file, not a folder: " + give_pictures),
            ("an output folder that does not exist", pictures, gone, gone + " does not exist: " + give_out),
            ("an output folder that is a file", pictures, file, file + " is a file, not a folder: " + give_out),
        ]
        for name, source, target, said in cases:
            with self.subTest(name):
                before = snapshot(root)
                run = self.run_tool(source, target)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (1, "", "cardpictures: " + said + "\n"))
                self.assertEqual(snapshot(root), before)

    def test_never_writes_into_the_pictures_folder_however_it_is_named(self):
        root = os.path.realpath(self.work)
        source = os.path.join(root, "pictures")
        os.makedirs(os.path.join(source, "sub", "deeper"))
        standard()(source)
        os.symlink(source, os.path.join(root, "link"))
        os.symlink(os.path.join(source, "sub"), os.path.join(root, "link-to-sub"))
        cases = [
            ("the folder itself", source, source),
            ("the folder by another spelling", source, os.path.join(source, "sub", "..", ".")),
            ("a folder inside it", source, os.path.join(source, "sub", "deeper")),
            ("the folder through a link", source, os.path.join(root, "link")),
            ("a folder inside it through a link", source, os.path.join(root, "link-to-sub")),
            ("the link as the source, a folder inside it as the output", os.path.join(root, "link"),
             os.path.join(source, "sub")),
        ]
        for name, src, out in cases:
            with self.subTest(name):
                before = snapshot(source)
                run = self.run_tool(src, out)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn("will not write into", run.stderr)
                self.assertEqual(snapshot(source), before)


if __name__ == "__main__":
    TOOL = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
