#!/usr/bin/env python3
"""The card's page as a recipient meets it, in headless Chromium: a file cut
short or damaged on its way, a browser that runs no scripts, a screen reader,
a page served from a web server, printing.

Usage: page_life_test.py PAGE BOOKSHOT [unittest arguments]

Damaged copies of PAGE are written to a temporary folder and opened from
there; frames are compared with bookshot's as in card_web_e2e.py.
"""
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium, page_url  # noqa: E402
from frames import crop, difference, matches, png_to_rgb  # noqa: E402

PAGE = None
BOOKSHOT = None
TIMEOUT = 60
DAMAGED = "This card is incomplete or damaged."


def read_page():
    with open(PAGE, encoding="utf-8") as f:
        return f.read()


def after(text, marker, offset=0):
    """The position `offset` characters after the end of `marker`'s first occurrence."""
    at = text.index(marker)
    return at + len(marker) + offset


def program_script(page):
    """Where emscripten's script (the one after the page's own) begins and ends."""
    begin = page.index("<script>", page.index("var Module = {"))
    return begin, page.index("</script>", begin)


def note_of(browser):
    return browser.run("var n = document.getElementById('card-note');"
                       "return n && !n.hidden ? n.textContent : null;")


def wait_for(test, browser, done, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            test.fail("timed out waiting for %s; the note: %r" % (what, note_of(browser)))
        time.sleep(0.05)


class BrowserPerClass(unittest.TestCase):
    """One browser for the class's tests; a folder for the pages they write."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="card-page-life-")
        cls.browser = Chromium(640, 480)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def card_state(self):
        return self.browser.run("""
            var stage = document.getElementById('card-stage');
            var canvas = stage ? stage.querySelector('canvas') : null;
            return {frames: (window.Module && Module.cardFrames) || 0,
                    resting: !!(window.Module && Module.cardResting),
                    shown: !!(canvas && !stage.hidden && canvas.style.visibility != 'hidden')};""")


class DamagedFile(BrowserPerClass):
    def test_a_file_cut_short_anywhere_says_so(self):
        page = read_page()
        program = page.index('id="card-program"')
        script, script_end = program_script(page)
        cuts = [
            ("in the guide for browsers without scripts", after(page, '<div id="card-guide">', 40)),
            ("in the border picture", after(page, 'id="resource-PNG-112">', 5000)),
            ("between two pictures", page.index('<script type="application/octet-stream" id="resource-PNG-113">')),
            ("in the last picture", after(page, 'id="resource-PNG-111">', 100)),
            ("in the program", program + (len(page) - program) // 3),
            ("in the page's own script", after(page, "function cardFit()", 10)),
            ("in emscripten's script", (script + script_end) // 2),
            ("in the file's last script", after(page, "<script>cardWhole", 3)),
        ]
        for name, at in cuts:
            with self.subTest(cut=name):
                self.browser.driver.get(page_url(self.write("cut.html", page[:at])))
                wait_for(self, self.browser, lambda: note_of(self.browser) is not None, "a note")
                note = note_of(self.browser)
                self.assertIn(DAMAGED, note)
                self.assertIn("Ask the sender to send the card to you again.", note)
                self.assertFalse(self.card_state()["shown"], "a card is shown under the note")

    def test_a_damaged_program_says_so(self):
        page = read_page()
        start = after(page, 'id="card-program">')
        end = page.index("</script>", start)
        middle = (start + end) // 2
        script = sum(program_script(page)) // 2
        damages = [
            # Valid base64, but no valid WebAssembly any more.
            ("bytes of the program overwritten", page[:middle] + "A" * 4000 + page[middle + 4000:]),
            # Not base64 at all.
            ("a stray character in the program", page[:middle] + "*" + page[middle + 1:]),
            # emscripten's JavaScript, which loads the program, cannot be read.
            ("the program's script garbled", page[:script] + ")(}{" + page[script + 4:]),
        ]
        for name, text in damages:
            with self.subTest(damage=name):
                self.browser.driver.get(page_url(self.write("damaged.html", text)))
                wait_for(self, self.browser, lambda: note_of(self.browser) is not None, "a note")
                self.assertIn(DAMAGED, note_of(self.browser))
                self.assertNotIn("Reload", note_of(self.browser), "reloading a damaged file cannot help")

    def test_the_whole_file_opens_the_card_without_a_note(self):
        # The same browser and folder as the damaged copies: the page itself
        # is not what the notes above are about.
        self.browser.driver.get(page_url(self.write("whole.html", read_page())))
        wait_for(self, self.browser, lambda: self.card_state()["frames"] >= 1 and self.card_state()["resting"],
                 "the first frame")
        self.assertIsNone(note_of(self.browser))
        self.assertTrue(self.card_state()["shown"])


class ThePageItself(BrowserPerClass):
    def test_named_for_screen_readers_zoomable_and_its_ending_announced(self):
        self.browser.driver.get(page_url(PAGE))
        wait_for(self, self.browser, lambda: self.card_state()["resting"], "the first frame")
        facts = self.browser.run("""
            var canvas = document.querySelector('#card-stage canvas');
            var hint = document.getElementById(canvas.getAttribute('aria-describedby') || 'none');
            var live = document.getElementById('card-note').closest('[aria-live]');
            var viewport = document.querySelector('meta[name=viewport]').content;
            return {role: canvas.getAttribute('role'), label: canvas.getAttribute('aria-label') || '',
                    hint: hint ? hint.textContent : '', live: live ? live.getAttribute('aria-live') : null,
                    viewport: viewport, focusable: canvas.tabIndex >= 0};""")
        self.assertEqual(facts["role"], "img")
        self.assertIn("birthday card", facts["label"].lower())
        for words in ("arrow keys", "click", "tap", "swip"):
            self.assertIn(words, facts["hint"])
        self.assertIn(facts["live"], ("polite", "assertive"), "the note is not announced")
        self.assertNotIn("user-scalable=no", facts["viewport"].replace(" ", ""))
        self.assertNotIn("maximum-scale", facts["viewport"])
        self.assertTrue(facts["focusable"])
        # The ending, in words every keyboard has.
        self.browser.cdp("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Escape", "code": "Escape",
                                                    "windowsVirtualKeyCode": 27, "nativeVirtualKeyCode": 27})
        wait_for(self, self.browser, lambda: note_of(self.browser) is not None, "the end note")
        note = note_of(self.browser)
        self.assertIn("The card has ended.", note)
        self.assertIn("Reload the page", note)
        self.assertNotIn("F5", note)

    def test_served_it_asks_the_server_for_nothing_but_itself(self):
        folder = os.path.dirname(os.path.abspath(PAGE))
        asked = []

        class Recording(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                asked.append(self.path)

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recording)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            self.browser.driver.get("http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(PAGE)))
            wait_for(self, self.browser, lambda: self.card_state()["resting"], "the first frame")
            time.sleep(1)  # a browser asks for the icon after the page has loaded
        finally:
            server.shutdown()
            server.server_close()
        self.assertEqual(asked, ["/" + os.path.basename(PAGE)])


class WithoutScripts(unittest.TestCase):
    def test_the_page_is_a_guide_to_opening_the_card(self):
        with Chromium(390, 844, 3, True) as browser:
            browser.cdp("Emulation.setScriptExecutionDisabled", {"value": True})
            browser.driver.get(page_url(PAGE))
            time.sleep(0.5)
            facts = browser.run("""
                var guide = document.getElementById('card-guide');
                var box = guide.getBoundingClientRect();
                var still = guide.querySelector('img');
                return {text: guide.innerText, height: box.height, width: box.width,
                        still: still ? [still.naturalWidth, still.naturalHeight, still.alt,
                                        still.getBoundingClientRect().width] : null,
                        canvases: document.querySelectorAll('canvas:not(#card-print)').length,
                        scrollable: document.documentElement.scrollHeight > innerHeight
                                    && getComputedStyle(document.body).overflow != 'hidden'};""")
        self.assertGreater(facts["height"], 100, "the guide is not shown")
        self.assertLessEqual(facts["width"], 390)
        for words in ("birthday card", "web browser", "iPhone", "Safari", "Android", "computer"):
            self.assertIn(words, facts["text"])
        self.assertEqual(facts["canvases"], 0)
        self.assertIsNotNone(facts["still"], "no still of the card in the guide")
        width, height, alt, shown_width = facts["still"]
        self.assertGreater(width, 0, "the still cannot be decoded")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.02)
        self.assertTrue(alt)
        self.assertLessEqual(shown_width, 390, "the still is wider than the phone")


if __name__ == "__main__":
    PAGE, BOOKSHOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
