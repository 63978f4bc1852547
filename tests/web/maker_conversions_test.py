#!/usr/bin/env python3
"""The maker page's conversions in headless Chromium, beside maker_test.py
(whose page, fixtures and helpers these use): pages chosen before the border,
a card of five pages, and a converter that stops inside a conversion.

Usage: maker_conversions_test.py MAKER REPO CARDPICTURES CARD_PAGE BOOKSHOT [unittest arguments]
(the arguments of maker_test.py).
"""
import glob
import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "card"))
import maker_test  # noqa: E402
import picture_files as pf  # noqa: E402
from browser import Chromium  # noqa: E402

BLUE, WHITE, RED, YELLOW = (20, 60, 200), (240, 240, 240), (200, 30, 30), (230, 210, 40)


def setUpModule():
    maker_test.setUpModule()


def tearDownModule():
    maker_test.tearDownModule()


def close(colour, want, slack=24):
    return all(abs(a - b) <= slack for a, b in zip(colour, want))


class PagesBeforeTheBorder(maker_test.Maker):
    """Pages chosen before any border: their size on the card is not known yet,
    so the maker makes only their thumbnails, from the photos themselves; the
    border then gives them their size on the card."""

    def thumbs_right(self, expected):
        """Each page's thumbnail is its photo's shape (fitted into 160 x 160)
        and colours, left half and right half."""
        places = self.places()
        for place, (width, height, left, right) in expected.items():
            thumb = places[place]["thumb"]
            self.assertIsNotNone(thumb, "page %d has no thumbnail" % place)
            long_side = max(width, height)
            want = (round(160 * width / long_side), round(160 * height / long_side))
            self.assertLessEqual(abs(thumb["width"] - want[0]), 1, (place, thumb, want))
            self.assertLessEqual(abs(thumb["height"] - want[1]), 1, (place, thumb, want))
            self.assertTrue(close(thumb["left"], left) and close(thumb["right"], right), (place, thumb))

    def test_a_page_chosen_before_the_border_has_a_thumbnail_of_its_own_shape_and_keeps_it(self):
        pages = maker_test.folder("before-the-border", {
            "page1.png": (200, 900, pf.halves(BLUE, WHITE), "png"),
            "page2.jpg": (500, 380, pf.halves(RED, YELLOW), "jpeg"),
        })
        expected = {1: (200, 900, BLUE, WHITE), 2: (500, 380, RED, YELLOW)}
        self.choose(1, os.path.join(pages, "page1.png"))
        self.choose(2, os.path.join(pages, "page2.jpg"))
        self.wait(lambda: self.settled() and all(self.places()[p]["thumb"] for p in expected), "the thumbnails")
        self.thumbs_right(expected)
        self.choose(0, os.path.join(maker_test.REPO, "resources", "pictures", "border.png"))
        self.ready()
        self.thumbs_right(expected)


class FivePages(maker_test.Maker):
    def test_a_card_of_five_pages_is_not_told_pages_are_missing(self):
        shipped = sorted(glob.glob(os.path.join(maker_test.REPO, "resources", "pictures", "*.png")))
        self.assertEqual(len(shipped), 6, shipped)
        self.choose_together(shipped)
        self.ready()
        status = self.text("status")
        self.assertNotIn("missing", status)
        self.assertNotIn(" of 5 pages", status)
        # One page fewer, and it is told.
        self.press("#place-5 button.remove")
        self.ready()
        self.assertIn("4 of 5 pages; the book leaves the missing ones out", self.text("status").splitlines())


# The converter's worker made with a program that stops inside the conversion
# of a file whose name begins with "stops-", as a program out of memory does
# (emscripten's abort): that call throws, and so does every call after it,
# for good. Put in before the page's own scripts: the scripts a worker is made
# of (a blob of JavaScript) get it at their end. window.cardWorkersMade counts
# the workers made.
STOPPING_PROGRAM = """
(function () {
  var stop = '(' + function () {
    var made = MakerProgram;
    MakerProgram = function (options) {
      return made(options).then(function (program) {
        var call = program.ccall, stopped = false;
        program.ccall = function (name, returns, types, args) {
          if (stopped) throw new WebAssembly.RuntimeError('unreachable executed');
          if (name === 'maker_convert' && /^stops-/.test(args[0])) {
            stopped = true;
            throw new WebAssembly.RuntimeError('Aborted(OOM)');
          }
          return call.apply(this, arguments);
        };
        return program;
      });
    };
  } + ')();';
  var RealBlob = window.Blob;
  window.Blob = function (parts, options) {
    if (options && options.type === 'text/javascript') parts = parts.concat(['\\n' + stop]);
    return new RealBlob(parts, options);
  };
  window.Blob.prototype = RealBlob.prototype;
  var RealWorker = window.Worker;
  window.cardWorkersMade = 0;
  window.Worker = function (url, options) {
    window.cardWorkersMade += 1;
    return new RealWorker(url, options);
  };
  window.Worker.prototype = RealWorker.prototype;
})();
"""


class ConverterThatStops(maker_test.Maker):
    def setUp(self):
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile, network_log=True)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": STOPPING_PROGRAM})
        self.own = self.address()
        self.browser.driver.get(self.own)
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def test_after_the_converter_stops_inside_a_conversion_it_is_made_again_and_the_next_photo_converts(self):
        self.assertEqual(self.browser.run("return document.body.getAttribute('data-converter');"), "worker")
        photos = maker_test.folder("stopping", {
            "border.png": (800, 600, pf.flat(BLUE), "png"),
            "stops-here.png": (300, 430, pf.flat(RED), "png"),
            "page2.png": (300, 430, pf.halves(RED, YELLOW), "png"),
        })
        self.choose(0, os.path.join(photos, "border.png"))
        self.wait(lambda: self.settled() and self.places()[0]["thumb"], "the border")
        self.choose(1, os.path.join(photos, "stops-here.png"))
        self.wait(lambda: self.settled() and self.places()[1]["message"], "the conversion that stops")
        self.assertEqual(self.places()[1]["message"], "not enough memory to convert stops-here.png in this browser")
        self.choose(2, os.path.join(photos, "page2.png"))
        self.wait(lambda: self.settled() and (self.places()[2]["thumb"] or self.places()[2]["message"]),
                  "the next photo")
        self.assertEqual(self.places()[2]["message"], "", "the next photo did not convert")
        self.assertIsNotNone(self.places()[2]["thumb"])
        self.assertEqual(self.browser.run("return window.cardWorkersMade;"), 2, "a new converter was not made")
        # Without the photo that stopped it, the card is made.
        self.press("#place-1 button.remove")
        self.ready()
        self.assertIn("1 of 5 pages; the book leaves the missing ones out", self.text("status").splitlines())


if __name__ == "__main__":
    maker_test.MAKER, maker_test.REPO, maker_test.CARDPICTURES, maker_test.CARD_PAGE, maker_test.BOOKSHOT = map(
        os.path.abspath, sys.argv[1:6])
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
