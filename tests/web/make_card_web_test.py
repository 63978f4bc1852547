#!/usr/bin/env python3
"""scripts/make-card --web from end to end: a small folder of generated
pictures becomes a web page of the card (the built page with those pictures
and their book at rest in it, no compiler), which opens in
headless Chromium and shows them; the folder rules of --windows hold for --web.

Usage: make_card_web_test.py REPO CARDPICTURES PAGE [unittest arguments]
(CARDPICTURES of a Linux build, PAGE the built bin/happy-birthday.html).
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "card"))
from browser import Chromium, page_url  # noqa: E402
from frames import crop, png_to_rgb  # noqa: E402
import picture_files  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))
from page_file import STILL_BEGIN, STILL_END, find_section, picture_elements, still_elements  # noqa: E402

REPO = CARDPICTURES = PAGE = None


def make_card(*args):
    env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES, CARD_WEB_PAGE=PAGE)
    return subprocess.run([os.path.join(REPO, "scripts", "make-card"), *args], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=600)


def book_of(page):
    """The book section a page carries (its elements, one a line), or None."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    found = find_section(text, STILL_BEGIN, STILL_END)
    return text[found[0] + len(STILL_BEGIN):found[1]].strip("\n") if found else None


def resources(page):
    """{id: bytes} of the pictures a page carries."""
    with open(page, encoding="utf-8") as f:
        return dict(picture_elements(f.read()))


class MakeCardWeb(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="card-make-web-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.pictures = os.path.join(self.root, "pictures")
        os.mkdir(self.pictures)
        # An 800 x 600 red border (scaled to 640 x 480) and two pages, blue
        # and green, 300 x 450 (scaled to 240 x 360, the border showing round them).
        def write(name, width, height, colour):
            with open(os.path.join(self.pictures, name), "wb") as f:
                f.write(picture_files.png_bytes(width, height, picture_files.flat(colour)))
        write("border.png", 800, 600, (200, 30, 30))
        write("Page1.PNG", 300, 450, (30, 30, 200))
        write("page2.png", 300, 450, (30, 160, 30))
        self.build = os.path.join(self.root, "build")
        self.out = os.path.join(self.root, "to-send")

    def snapshot(self):
        return sorted((name, os.path.getsize(os.path.join(self.pictures, name))) for name in os.listdir(self.pictures))

    def test_a_card_from_generated_pictures_opens_and_shows_them(self):
        before = self.snapshot()
        started = time.monotonic()
        result = make_card("--web", self.out, self.pictures, self.build)
        took = time.monotonic() - started
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.snapshot(), before, "make-card changed the pictures folder")
        card = os.path.join(self.out, "happy-birthday.html")
        self.assertIn("Your card as a web page: " + card, result.stdout)
        self.assertLess(took, 60, "no compiler runs: seconds, not minutes")
        self.assertFalse(os.path.exists(os.path.join(self.build, "bin")), "no program was built")
        # The page carries the converted pictures, and only those.
        converted = os.path.join(self.build, "make-card", "pictures")
        carried = resources(card)
        self.assertEqual(sorted(carried), [112, 113, 114])
        for ident, name in ((112, "border.png"), (113, "page1.png"), (114, "page2.png")):
            with open(os.path.join(converted, name), "rb") as f:
                self.assertEqual(carried[ident], f.read(), name)
        # Its book, for a browser without scripts, is that of these pictures
        # (cardpictures --book, the maker's own code), not the built page's:
        # one spread, the red border round a blue page and a green one of
        # 240 x 360, centred.
        book = book_of(card)
        self.assertTrue(book, "the card has no book")
        self.assertTrue(book != book_of(PAGE), "the card shows the built page's book")
        made = os.path.join(self.root, "book.txt")
        subprocess.run([CARDPICTURES, "--book", made, converted], check=True, timeout=60)
        with open(made, encoding="ascii") as f:
            self.assertEqual(book, still_elements(f.read()),
                             "the book is not cardpictures --book's of the card's pictures")
        self.assertEqual(book.count('class="card-spread"'), 1)
        self.assertIn('<use href="#resource-PNG-113" x="80" y="60"/><use href="#resource-PNG-114" x="320" y="60"/>',
                      book)
        # Opened in a browser, it shows them: the border at a corner, the
        # first spread's two pages in the middle of each half; nothing of the
        # built page's own pictures. So does its book, where no script runs.
        for scripts in (True, False):
            with self.subTest(scripts=scripts), Chromium(640, 480) as browser:
                if not scripts:
                    browser.cdp("Emulation.setScriptExecutionDisabled", {"value": True})
                browser.driver.get(page_url(card))
                deadline = time.monotonic() + 60
                while not browser.run("return (window.Module && Module.cardFrames || 0) >= 1 && !!Module.cardResting;"
                                      if scripts else "return document.readyState == 'complete';"):
                    self.assertLess(time.monotonic(), deadline, "the card never drew")
                    time.sleep(0.05)
                box = browser.run("var b = document.querySelector(%r).getBoundingClientRect();"
                                  " return [b.left, b.top];" % ("#card-stage canvas" if scripts else ".card-spread"))
                shot = crop(png_to_rgb(browser.screenshot()), int(box[0]), int(box[1]), 640, 480)

                def at(x, y):
                    i = (y * 640 + x) * 3
                    return tuple(shot[2][i:i + 3])
                for point, colour, what in (((5, 5), (200, 30, 30), "the border"),
                                            ((200, 240), (30, 30, 200), "the first page"),
                                            ((440, 240), (30, 160, 30), "the second page")):
                    got = at(*point)
                    self.assertTrue(all(abs(g - w) <= 12 for g, w in zip(got, colour)),
                                    "%s: %r where %r was expected" % (what, got, colour))
        # A second run replaces the card made before.
        again = make_card("--web", self.out, self.pictures, self.build)
        self.assertEqual(again.returncode, 0, again.stdout)

    def test_the_page_is_readable_by_others_in_a_folder_that_holds_the_build_folder(self):
        # A web server runs as another user than the one who made the card. The
        # page goes to the folder the build folder lies in, which is no folder
        # of the build's own.
        umask = os.umask(0o022)
        try:
            result = make_card("--web", self.root, self.pictures, self.build)
        finally:
            os.umask(umask)
        self.assertEqual(result.returncode, 0, result.stdout)
        mode = os.stat(os.path.join(self.root, "happy-birthday.html")).st_mode & 0o777
        self.assertEqual(mode & 0o044, 0o044, "the page is not readable by others: mode %o" % mode)

    def test_folders_it_must_not_write_into_are_refused(self):
        other = os.path.join(self.root, "other")
        os.mkdir(other)
        with open(os.path.join(other, "happy-birthday.html"), "w") as f:
            f.write("<html>someone's own page</html>")
        cases = [
            ("the pictures folder itself", self.pictures, "lies inside your pictures folder"),
            ("a folder inside it", os.path.join(self.pictures, "web"), "lies inside your pictures folder"),
            ("a page there that is no card", other, "is not a card made before"),
        ]
        for what, folder, said in cases:
            with self.subTest(what):
                result = make_card("--web", folder, self.pictures, self.build)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(said, result.stdout)
                self.assertIn("nothing was built and nothing was written", result.stdout)
        with open(os.path.join(other, "happy-birthday.html")) as f:
            self.assertEqual(f.read(), "<html>someone's own page</html>")
        self.assertEqual(sorted(os.listdir(self.pictures)), ["Page1.PNG", "border.png", "page2.png"])


if __name__ == "__main__":
    REPO, CARDPICTURES, PAGE = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
