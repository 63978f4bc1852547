#!/usr/bin/env python3
"""The layout of a card's book at rest is the same bytes wherever it is made:
the Linux cardpictures --book and the same code built for the web and run
under node (card_still_node), which is what the maker page runs. So a card the
maker downloads carries the book that make-card --web writes. Folders of card
pictures: the shipped ones, and made here, pictures of fine noise in the
layouts the book has (pages of different sizes, one page, no first page, a
page that cannot be decoded, a page that reaches out of the scene); a folder
without a border is refused by both alike.

Usage: still_same_bytes.py LINUX_CARDPICTURES WEB_STILL_JS NODE_RUN REPO
NODE_RUN runs a program built for the web (cmake/emscripten-node).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "card"))
import picture_files  # noqa: E402

CARDPICTURES = WEB_STILL = NODE_RUN = REPO = None


def noise(seed, base):
    """Fine noise about a colour, the same for the same seed."""
    def drawing(width, height):
        rng = random.Random(seed)
        return [bytes(max(0, min(255, base[i % 3] + rng.randint(-60, 60))) for i in range(width * 3))
                for _ in range(height)]
    return drawing


class BookSameBytes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="card-book-same-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def folder(self, name, pictures):
        """A folder of card pictures: file name -> (width, height, seed, colour)."""
        path = os.path.join(self.root, name)
        os.mkdir(path)
        for file, (width, height, seed, colour) in pictures.items():
            with open(os.path.join(path, file), "wb") as f:
                f.write(picture_files.png_bytes(width, height, noise(seed, colour)))
        return path

    def stills(self, folder):
        """{where: (exit status, layout bytes or None, stderr)} of every way of laying out the book."""
        made = {}
        out = os.path.join(self.root, "linux.txt")
        run = subprocess.run([CARDPICTURES, "--book", out, folder], capture_output=True, text=True, timeout=60)
        made["Linux"] = (run.returncode, self.take(out), run.stderr)
        out = os.path.join(self.root, "web.txt")
        run = subprocess.run([NODE_RUN, WEB_STILL, out, folder], capture_output=True, text=True, timeout=120,
                             stdin=subprocess.DEVNULL)
        made["WebAssembly"] = (run.returncode, self.take(out), run.stderr)
        return made

    @staticmethod
    def take(path):
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
        os.unlink(path)
        return data

    def test_the_same_bytes_natively_and_in_webassembly(self):
        cases = [
            ("the shipped pictures", os.path.join(REPO, "resources", "pictures")),
            ("two pages of different sizes", self.folder("two", {
                "border.png": (640, 480, 1, (90, 140, 200)), "page1.png": (300, 430, 2, (230, 220, 200)),
                "page2.png": (260, 400, 3, (200, 60, 60)), "page3.png": (300, 430, 4, (20, 20, 20))})),
            ("one page", self.folder("one", {
                "border.png": (640, 480, 5, (30, 160, 60)), "page1.png": (240, 360, 6, (250, 250, 120))})),
            ("no first page", self.folder("second", {
                "border.png": (640, 480, 7, (128, 128, 128)), "page2.png": (320, 480, 8, (10, 90, 200)),
                "page3.png": (200, 300, 9, (240, 140, 40))})),
            ("a page higher than the scene above the first", self.folder("high", {
                "border.png": (640, 480, 11, (60, 60, 160)), "page1.png": (300, 300, 12, (200, 200, 40)),
                "page2.png": (320, 480, 13, (40, 200, 40))})),
        ]
        # A page that cannot be decoded is left out, as the book leaves it out.
        damaged = self.folder("damaged", {
            "border.png": (640, 480, 14, (90, 90, 90)), "page2.png": (300, 430, 15, (10, 200, 200)),
            "page3.png": (300, 430, 16, (200, 10, 200))})
        with open(os.path.join(damaged, "page1.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(300))
        cases.append(("a first page that cannot be decoded", damaged))
        for what, folder in cases:
            with self.subTest(what):
                made = self.stills(folder)
                for where, (status, layout, stderr) in made.items():
                    self.assertEqual(status, 0, "%s: %s" % (where, stderr))
                    self.assertTrue(layout and layout.startswith(b"640 480\n112 0 0 "), where)
                self.assertEqual(made["WebAssembly"][1], made["Linux"][1])

    def test_a_folder_without_a_border_is_refused_alike(self):
        folder = self.folder("no-border", {"page1.png": (300, 430, 10, (200, 200, 200))})
        for where, (status, layout, stderr) in self.stills(folder).items():
            self.assertEqual(status, 1, where)
            self.assertIsNone(layout, where)
            self.assertIn("border", stderr, where)


if __name__ == "__main__":
    CARDPICTURES, WEB_STILL, NODE_RUN, REPO = sys.argv[1:5]
    if not os.access(CARDPICTURES, os.X_OK):
        print("still_same_bytes: no Linux cardpictures at %s (build it first: scripts/build release)" % CARDPICTURES)
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
