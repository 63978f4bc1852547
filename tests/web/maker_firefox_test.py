#!/usr/bin/env python3
"""The maker page in Firefox (Debian's firefox-esr through its own WebDriver
BiDi server, firefox.py), opened from disk: the same choosing as in Chromium
(maker_test.py's ChoosingPictures: pictures in their places through the
page's own file inputs, chosen together or dropped, gallery photos filling
the empty pages, the card's own pictures, pages of words, an AVIF photo
through Firefox's decoder, what is kept after a reload, refused ones with
their messages, the progress line, the preview against bookshot's frames),
and the card Download saves
to the profile's downloads folder byte for byte the page make-card --web
writes from the same files. Every request Firefox sends for the page
(network.beforeRequestSent) is the page itself or an address the page made
(blob:, data:), and the page's policy refuses nothing it tried.

One Firefox for all the tests (it takes some ten seconds to start); each test
opens the page afresh.

Usage: maker_firefox_test.py MAKER REPO CARDPICTURES CARD_PAGE BOOKSHOT [unittest arguments]
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import maker_test  # noqa: E402
from browser import page_url  # noqa: E402
from firefox import Firefox  # noqa: E402

# The policy's refusals, noted from the page's first script on: a refused
# connection never becomes a request.
NOTE_REFUSALS = """() => {
  window.makerRefused = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.makerRefused.push(event.violatedDirective + ' ' + event.blockedURI);
  });
}"""


def setUpModule():
    maker_test.setUpModule()


def tearDownModule():
    maker_test.tearDownModule()


class MakerInFirefox(maker_test.ChoosingPictures, maker_test.Maker):
    @classmethod
    def setUpClass(cls):
        cls.downloads = tempfile.mkdtemp(prefix="card-maker-firefox-downloads-")
        cls.browser = None
        try:
            cls.browser = Firefox(cls.width, cls.height, cls.scale, cls.mobile, network_log=True,
                                  downloads=cls.downloads)
            cls.browser.preload(NOTE_REFUSALS)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.browser is not None:
                cls.browser.close()
        finally:
            shutil.rmtree(cls.downloads, ignore_errors=True)

    def setUp(self):
        self.own = page_url(maker_test.MAKER)
        self.browser.network()
        self.browser.open(self.own)
        self.wait(lambda: self.browser.run("return document.body.hasAttribute('data-converter');"),
                  "the maker to start")
        # One profile for all the tests: what the test before chose is kept
        # there, and each test starts again from nothing.
        self.browser.run("document.getElementById('start-again').click();")
        self.wait(lambda: self.settled() and "Choose at least one page" in self.text("status"), "an empty maker")

    def tearDown(self):
        refused = self.browser.run("return window.makerRefused;")
        requests = self.browser.network()
        # Firefox tells of no request for a file: page, but of the addresses
        # the page made (its preview's card, the still in it).
        self.assertTrue(requests, "Firefox told of no request at all")
        for url in requests:
            self.assertTrue(url == self.own or url.startswith(("blob:", "data:")), "the maker requested " + url[:200])
        self.assertEqual(refused, [], "the maker tried to reach out")
        self.assertEqual(self.browser.console(), [], "the maker wrote to the console (an error?)")

    def test_its_conversions_run_off_the_pages_thread(self):
        self.assertEqual(self.browser.run("return document.body.getAttribute('data-converter');"), "worker")

    def choose(self, place, path):
        self.browser.set_files("#place-%d input[type=file]" % place, [path])

    def choose_together(self, paths):
        self.browser.set_files("#several", paths)

    def press(self, selector):
        x, y = self.browser.run("""var e = document.querySelector(arguments[0]);
                                   e.scrollIntoView({block: 'center'});
                                   var r = e.getBoundingClientRect();
                                   return [r.left + r.width / 2, r.top + r.height / 2];""", selector)
        self.browser.click(x, y)

    def download(self):
        path = os.path.join(self.downloads, "happy-birthday.html")
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.press("#download")
        # Firefox writes the download into NAME.part beside an empty NAME, and
        # moves it over NAME when it is whole.
        deadline = time.monotonic() + 30
        while sorted(os.listdir(self.downloads)) != ["happy-birthday.html"] or os.path.getsize(path) == 0:
            if time.monotonic() > deadline:
                self.fail("no download in Firefox's downloads folder: %r" % os.listdir(self.downloads))
            time.sleep(0.1)
        with open(path, "rb") as f:
            return f.read()


if __name__ == "__main__":
    maker_test.MAKER, maker_test.REPO, maker_test.CARDPICTURES, maker_test.CARD_PAGE, maker_test.BOOKSHOT = \
        map(os.path.abspath, sys.argv[1:6])
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)
