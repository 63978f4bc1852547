#!/usr/bin/env python3
"""cardpictures: what it makes of a folder of someone's pictures.

Each case lays out a small folder, runs the tool, and checks its exit status,
what it said (every problem once, nothing misleading after it), the pictures it
wrote, and that the pictures folder is exactly as it was.

Usage: cardpictures_test.py CARDPICTURES [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_files import flat, framed, halves, png_header, read_rgb, snapshot, write_picture  # noqa: E402

TOOL = None

RED, GREEN, BLUE, YELLOW, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 255, 255)


def card_folder(**pictures):
    """A setup: file name -> (width, height, drawing[, kind])."""
    def setup(folder):
        for name, spec in pictures.items():
            write_picture(os.path.join(folder, name), *spec)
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


def both(*setups):
    def setup(folder):
        for s in setups:
            s(folder)
    return setup


class Case:
    def __init__(self, name, setup, status, said=(), wrote=None, quiet_stdout=False):
        self.name = name
        self.setup = setup
        self.status = status
        self.said = said          # texts that must appear in the output, in any order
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
    Case("a PNG named page1.jpg is read as the PNG it is",
         standard(**{"page1.png": None, "page1.jpg": (300, 430, flat(RED))}), 0, wrote={"page1.png": (300, 430)}),
    Case("a TIFF named border.png and a BMP with no name ending",
         standard(**{"border.png": (640, 480, flat(BLUE), "tiff"), "page2.png": None,
                     "page2": (300, 430, flat(GREEN), "bmp")}),
         0, wrote={"border.png": (640, 480), "page2.png": (300, 430)}),
    Case("a 16-bit RGBA border becomes 8-bit RGB", standard(**{"border.png": (640, 480, flat(BLUE), "png16")}),
         0, wrote={"border.png": (640, 480)}),
    Case("a GIF page is named as a GIF, and no 'no pages' follows",
         standard(**{"page1.png": None, "page2.png": None, "page1.gif": (300, 430, flat(RED), "gif")}),
         1, said=["page1.gif is a GIF picture; the card takes PNG, JPEG, TIFF or BMP"]),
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
         1, said=["page2.tif is not a picture the card can use"]),
    Case("a PNG cut short", both(standard(**{"page2.png": None}), lambda d: cut_short(d, "page2.png")),
         1, said=["page2.png: it is a PNG file, but it is damaged"]),
    Case("an empty border", both(standard(**{"border.png": None}), text_file("border.png", "")),
         1, said=["border.png is empty"]),
    Case("a pipe named page2.png is not waited on", both(standard(**{"page2.png": None}),
                                                          lambda d: os.mkfifo(os.path.join(d, "page2.png"))),
         1, said=["page2.png: it is not a plain file"]),
    Case("a folder named page3", both(standard(), lambda d: os.mkdir(os.path.join(d, "page3"))),
         1, said=["page3: it is not a plain file"]),
]

# What is done to the sizes: the border to exactly 640 x 480, every page by the
# same factor, a page that would not fit its half of the spread fitted into it.
SIZE_CASES = [
    Case("a 640 x 480 border: nothing scaled", standard(), 0, quiet_stdout=True,
         wrote={"border.png": (640, 480), "page1.png": (300, 430), "page2.png": (300, 430), "page3.png": None}),
    Case("an 800 x 600 border: everything by 0.8",
         standard(**{"border.png": (800, 600, flat(BLUE)), "page1.png": (250, 375, flat(RED)),
                     "page2.png": (250, 375, flat(GREEN))}),
         0, said=["the border (border.png) is 800 x 600, so it and every page are scaled by 0.8 to make the card "
                  "640 x 480"],
         wrote={"border.png": (640, 480), "page1.png": (200, 300), "page2.png": (200, 300)}),
    Case("a 4000 x 3000 border: everything by 0.16",
         standard(**{"border.png": (4000, 3000, flat(BLUE)), "page1.png": (1500, 2250, flat(RED)),
                     "page2.png": (1500, 2250, flat(GREEN))}),
         0, said=["scaled by 0.16"], wrote={"border.png": (640, 480), "page1.png": (240, 360), "page2.png": (240, 360)}),
    Case("a 2 x 1 border: by 320, with bands above and below",
         standard(**{"border.png": (2, 1, halves(RED, BLUE)), "page1.png": (1, 1, flat(GREEN)), "page2.png": None}),
         0, said=["scaled by 320", "the border then is 640 x 320 and the bands above and below it take the colours"],
         wrote={"border.png": (640, 480), "page1.png": (320, 320)}),
    Case("a first page over half the card is fitted into 320 x 480",
         standard(**{"page1.png": (400, 600, flat(RED)), "page2.png": None}),
         0, said=["page1.png would be 400 x 600 on the card, more than fits in half the card (320 x 480): "
                  "made 320 x 480"],
         wrote={"page1.png": (320, 480)}),
    Case("a 3000 x 2000 right page is fitted into the right half above the spread's foot",
         standard(**{"page2.png": (3000, 2000, flat(GREEN))}),
         0, said=["page2.png would be 3000 x 2000 on the card, more than fits on the right of the spread "
                  "(320 x 455): made 320 x 213"],
         wrote={"page1.png": (300, 430), "page2.png": (320, 213)}),
    Case("a later left page wider than the first would cross the spine: fitted to the first page's width",
         standard(**{"page3.png": (320, 430, flat(WHITE))}),
         0, said=["page3.png would be 320 x 430 on the card, more than fits on the left of the spread "
                  "(300 x 455: as wide as the first page at most, so that it ends at the spine): made 300 x 403"],
         wrote={"page3.png": (300, 403)}),
    Case("the left and right sides follow the pages there are, not their numbers",
         standard(**{"page2.png": None, "page4.png": (320, 300, flat(GREEN))}),
         0, wrote={"page1.png": (300, 430), "page4.png": (320, 300)}),  # the second page: on the right
]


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
        if case.status != 0:
            # One problem, one line; nothing written.
            self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
            self.assertEqual(os.listdir(out), [])
        else:
            self.assertEqual(run.stderr, "")
        if case.quiet_stdout:
            self.assertNotIn("scaled", run.stdout)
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
