#!/usr/bin/env python3
"""The card's page as a recipient meets it: a file cut short or damaged on its
way, a browser that runs no scripts, a screen reader, a page served from a web
server, a lost WebGL context, the back/forward cache, a frame of another page,
keys with Alt, Ctrl or Meta, printing, touch.

Usage: page_life_test.py PAGE BOOKSHOT [--browser chromium|webkit] [unittest arguments]

The checks both browsers can be driven through are written once (the
...Checks classes) and run in headless Chromium and in WebKitGTK's
MiniBrowser (webkit.py), each class of one browser; a whole run runs the
classes of the browser named (Chromium's when none is). What only Chromium's
DevTools commands can show (printing, its touch input) is Chromium's alone;
WebKit's touch is touch_webkit_test.py's.

Damaged copies of PAGE are written to a temporary folder and opened from
there; frames are compared with bookshot's as in card_web_e2e.py.
"""
import base64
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
import browser as browsers  # noqa: E402
from browser import Chromium, page_url  # noqa: E402
from frames import crop, difference, matches, png_to_rgb, resize  # noqa: E402

PAGE = None
BOOKSHOT = None
BROWSER = "chromium"
TIMEOUT = 60
# How long a context given back may take to show the card again: a phone
# takes about a second; this is a machine's worst, not a goal.
RESTORED_WITHIN = 10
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
    """One browser for the class's tests (the class's engine); a folder for
    the pages they write."""

    engine = "chromium"

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="card-page-life-")
        try:
            cls.browser = browsers.start(cls.engine, 640, 480)
        except Exception:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    # The window the card runs in, as a script of the page names it: the
    # page's own, or that of the frame the card is in.
    card_window = "window"

    def run_in_card(self, script):
        """The script run as in the card's window (its window, document and
        Module), from the page the browser shows: the driver stays in the
        page, never moved into a frame (WebKit's driver, moved into a frame,
        gives that frame the keyboard itself)."""
        return self.browser.run("var w = %s; return (function(window, document, Module) {\n%s\n})"
                                "(w, w.document, w.Module);" % (self.card_window, script))

    def card_state(self):
        return self.run_in_card("""
            var stage = document.getElementById('card-stage');
            var canvas = stage ? stage.querySelector('canvas') : null;
            return {frames: (window.Module && Module.cardFrames) || 0,
                    resting: !!(window.Module && Module.cardResting),
                    shown: !!(canvas && !stage.hidden && canvas.style.visibility != 'hidden')};""")


class DamagedFileChecks:
    def test_a_file_cut_short_anywhere_says_so(self):
        page = read_page()
        program = page.index('id="card-program"')
        script, script_end = program_script(page)
        cuts = [
            ("just after the page's first script", page.index("</script>") + len("</script>")),
            ("in the page's icon", after(page, '<link rel="icon"', 20)),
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

    def test_a_damaged_border_picture_gives_the_cards_messages_and_the_pages_sentence(self):
        page = read_page()
        at = after(page, 'id="resource-PNG-112">', 3000)
        self.browser.driver.get(page_url(self.write("picture.html", page[:at] + "A" * 400 + page[at + 400:])))
        wait_for(self, self.browser, lambda: self.browser.run("return window.cardExitStatus !== undefined;"),
                 "the card to end")
        note = note_of(self.browser)
        self.assertIsNotNone(note)
        # The card's own boxes, word for word, in their order, then the page's.
        self.assertEqual(self.browser.run(
            "return Array.prototype.map.call(document.querySelectorAll('#card-note strong'),"
            " function(e) { return e.textContent; });")[:2], ["ERROR", "ERROR"])
        self.assertIn("Initialization Failed.", note)
        self.assertLess(note.index("ERROR"), note.index("Initialization Failed."))
        self.assertIn("Ask the sender to send the card to you again.", note)
        self.assertLess(note.index("Initialization Failed."), note.index("Ask the sender"))
        self.assertNotIn("Reload", note)

    def test_the_whole_file_opens_the_card_without_a_note(self):
        # The same browser and folder as the damaged copies: the page itself
        # is not what the notes above are about.
        self.browser.driver.get(page_url(self.write("whole.html", read_page())))
        wait_for(self, self.browser, lambda: self.card_state()["frames"] >= 1 and self.card_state()["resting"],
                 "the first frame")
        self.assertIsNone(note_of(self.browser))
        self.assertTrue(self.card_state()["shown"])


class DamagedFile(DamagedFileChecks, BrowserPerClass):
    pass


class DamagedFileInWebKit(DamagedFileChecks, BrowserPerClass):
    engine = "webkit"


class ThePageItselfChecks:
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
        self.browser.key("Escape", "Escape", 27)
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


class ThePageItself(ThePageItselfChecks, BrowserPerClass):
    pass


class ThePageItselfInWebKit(ThePageItselfChecks, BrowserPerClass):
    engine = "webkit"


class Server:
    """The card's folder (and pages written beside it) served on 127.0.0.1."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class RunningCard(BrowserPerClass):
    """Tests on the card running, each from a fresh page; frames against bookshot's."""

    frames_made = {}

    def setUp(self):
        self.open(page_url(PAGE))

    def open(self, url):
        self.browser.driver.get(url)
        self.settled(-1)

    def settled(self, frames_before):
        wait_for(self, self.browser, lambda: (lambda s: s["frames"] > frames_before and s["resting"])(
            self.card_state()), "the card to draw and come to rest")

    def frames(self):
        return self.card_state()["frames"]

    def expected(self, page):
        if page not in self.frames_made:
            path = os.path.join(self.dir, "expected-%d.png" % page)
            subprocess.run([BOOKSHOT, "--page", str(page), "--out", path], check=True, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(path, "rb") as f:
                self.frames_made[page] = png_to_rgb(f.read())
        return self.frames_made[page]

    def box(self):
        return self.run_in_card("""
            var canvas = document.querySelector('#card-stage canvas');
            var box = canvas.getBoundingClientRect();
            return [box.left, box.top, box.width, box.height];""")

    def shown(self, offset=(0, 0)):
        left, top, width, height = self.box()
        shot = png_to_rgb(self.browser.screenshot())
        return crop(shot, int(round(left + offset[0])), int(round(top + offset[1])), int(width), int(height))

    def shows(self, page, timeout=TIMEOUT, offset=(0, 0)):
        expected = self.expected(page)
        deadline = time.monotonic() + timeout
        while True:
            last = difference(self.shown(offset), expected)
            if matches(last):
                return
            if time.monotonic() > deadline:
                self.fail("the page does not show spread %d: mean differences %s" % (page, last[0]))
            time.sleep(0.1)

    def point(self, x, y):
        """The page's CSS point over the card's client point (x, y)."""
        left, top, width, height = self.box()
        return left + (x + 0.5) * width / 640, top + (y + 0.5) * height / 480

    def key(self, key, code, vk, modifiers=0):
        self.browser.key(key, code, vk, modifiers)

    def turn_to_the_second_spread(self):
        frames = self.frames()
        self.key("ArrowRight", "ArrowRight", 39)
        self.settled(frames)
        self.shows(2)


# Touches on the second spread, for every browser's touch tests: (what, the
# fingers' paths in the card's pixels, the spread it leads to: 4 forward, 0
# back, 2 nothing turns).
TOUCH_CASES = [
    ("a swipe right to left over the right half", [((560, 240), (380, 250))], 4),
    ("a swipe right to left that starts on the left half", [((250, 300), (40, 290))], 4),
    ("a swipe left to right over the right half", [((360, 200), (600, 215))], 0),
    ("a short swipe left to right across the middle", [((300, 240), (340, 240))], 0),
    ("a tap on the right half", [((500, 240), (500, 240))], 4),
    ("a tap on the left half", [((120, 240), (121, 241))], 0),
    ("a swipe down over the right half", [((500, 80), (515, 420))], 2),
    ("a swipe mostly up, a little to the left", [((500, 400), (420, 120))], 2),
    ("a finger that drifts a little sideways", [((500, 240), (484, 240))], 2),
    ("two fingers pinching apart on the right half", [((480, 240), (420, 240)), ((520, 240), (600, 240))], 2),
    ("two fingers swiping right to left", [((560, 200), (300, 200)), ((560, 300), (300, 300))], 2),
]


class Touch(RunningCard):
    """The browser's own touch input (DevTools' Input.dispatchTouchEvent), on
    the second spread: forward shows the third, backward the first. Each
    touch: the fingers down at their paths' first points (one after the
    other), moved together along the paths in steps, then all lifted."""

    steps = 6
    touch_cases = TOUCH_CASES  # in the points finger_points takes

    def setUp(self):
        super().setUp()
        self.touch_on()
        # The touches whose start or end the page left to the browser (which
        # then makes mouse events and a click of its own from them).
        self.browser.run("""
            window.cardTouchesLeft = [];
            ['touchstart', 'touchend'].forEach(function(type) {
              window.addEventListener(type, function(e) {
                if (!e.defaultPrevented) cardTouchesLeft.push(e.type);
              }, {passive: true});
            });""")
        self.turn_to_the_second_spread()

    def touch_on(self):
        self.browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def finger_points(self, paths, k):
        """The page's CSS points of the fingers after k of the steps."""
        points = []
        for (x0, y0), (x1, y1) in paths:
            points.append(self.point(x0 + (x1 - x0) * k / self.steps, y0 + (y1 - y0) * k / self.steps))
        return points

    def fingers(self, paths, end="touchEnd"):
        def touch(kind, points):
            self.browser.cdp("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

        for count in range(1, len(paths) + 1):
            touch("touchStart", self.finger_points(paths[:count], 0))
        for k in range(1, self.steps + 1):
            touch("touchMove", self.finger_points(paths, k))
        touch(end, [])

    def tap_at(self, x, y):
        """One finger down and up at the card's client point (x, y)."""
        px, py = self.point(x, y)
        self.browser.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": px, "y": py, "id": 0}]})
        self.browser.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def kept_still(self):
        """Checks that the page neither scrolled nor zoomed under the fingers
        and that it cancelled each touch's start and end."""
        self.assertEqual(self.browser.run("return [scrollX, scrollY, visualViewport.scale];"), [0, 0, 1],
                         "the page moved under the fingers")
        self.cancelled()

    def cancelled(self):
        self.assertEqual(self.browser.run("return cardTouchesLeft.splice(0);"), [],
                         "the page left these touch events to the browser")

    def mouse(self, presses):
        """The left button pressed at the first of the card's points, moved
        through the others and released at the last."""
        for i, (x, y) in enumerate(presses):
            kind = "mousePressed" if i == 0 else "mouseReleased" if i == len(presses) - 1 else "mouseMoved"
            px, py = self.point(x, y)
            self.browser.cdp("Input.dispatchMouseEvent", {"type": kind, "x": px, "y": py, "button": "left",
                                                          "buttons": 1 if kind != "mouseReleased" else 0,
                                                          "clickCount": 1})

    def test_swipes_taps_and_what_turns_nothing(self):
        for what, paths, spread in TOUCH_CASES:
            with self.subTest(what):
                frames = self.frames()
                self.fingers(paths)
                if spread == 2:
                    time.sleep(0.5)
                    self.assertEqual(self.frames(), frames, "the card drew: something turned")
                    self.kept_still()
                    continue
                self.settled(frames)
                self.kept_still()
                self.shows(spread)
                # Back to the second spread for the next case.
                frames = self.frames()
                if spread == 4:
                    self.key("ArrowLeft", "ArrowLeft", 37)
                else:
                    self.key("ArrowRight", "ArrowRight", 39)
                self.settled(frames)
                self.shows(2)

    def test_a_touch_the_browser_cancels_taps_and_turns_nothing(self):
        # The browser takes the touch over (a system edge swipe, the
        # notification shade coming down) and says so with touchcancel: the
        # finger's tap or swipe is nothing. The next touch is a touch afresh.
        for what, paths, _ in self.touch_cases:
            with self.subTest(what):
                frames = self.frames()
                self.fingers(paths, end="touchCancel")
                time.sleep(0.5)
                self.assertEqual(self.frames(), frames, "the card drew: a cancelled touch turned something")
        frames = self.frames()
        self.tap_at(500, 240)
        self.settled(frames)
        self.shows(4)

    def test_the_mouse_a_browser_makes_of_a_tap_turns_nothing(self):
        # Browsers that make mouse events of a tap make them at once (WebKitGTK)
        # or after their double-tap wait, a third of a second and more on a
        # slow phone. Were one of them taken for a click, it would end the turn
        # the tap started at once, as a second command does: the turn must run
        # its whole second (the page's clock, from the touch's end), and one
        # page is turned.
        self.browser.run("""
            window.cardTouchEndAt = window.cardMouseAt = null;
            window.addEventListener('touchend', function() { cardTouchEndAt = performance.now(); }, true);
            window.addEventListener('mousedown', function() { cardMouseAt = performance.now(); }, true);""")
        for delay in (0, 0.35, 0.7):
            with self.subTest("the mouse %.2f s after the tap" % delay):
                frames = self.frames()
                self.tap_at(500, 240)
                time.sleep(delay)
                self.mouse([(500, 240), (500, 240)])
                self.settled(frames)
                self.shows(4)
                touched, moused, rested = self.browser.run(
                    "return [cardTouchEndAt, cardMouseAt, Module.cardRestedAt];")
                # Back to the second spread for the next case.
                frames = self.frames()
                self.key("ArrowLeft", "ArrowLeft", 37)
                self.settled(frames)
                self.shows(2)
                if moused - touched > 900:
                    # A starved browser: the mouse came when it counts again.
                    self.skipTest("the mouse reached the page %.0f ms after the touch" % (moused - touched))
                self.assertGreater(rested - touched, 950,
                                   "the turn ended %.0f ms after the tap: the mouse %.0f ms after it was taken "
                                   "for a second click" % (rested - touched, moused - touched))

    def test_a_mouse_counts_where_it_is_released(self):
        # Pressed on the left half, released on the right half: forward.
        frames = self.frames()
        self.mouse([(100, 240), (300, 240), (540, 240)])
        self.settled(frames)
        self.shows(4)


# An upright phone's touches in the page's CSS pixels (390 x 844: the card,
# 390 x 292.5, in the middle, background above and below it), on the second
# spread: (what, the fingers' paths, the spread it leads to).
PHONE_TOUCH_CASES = [
    ("a swipe right to left on the background above the card", [((340, 120), (60, 130))], 4),
    ("a swipe left to right on the background below the card", [((60, 720), (340, 710))], 0),
    ("a swipe right to left from above the card into it", [((350, 240), (60, 330))], 4),
    ("a swipe left to right from the card down onto the background", [((40, 500), (330, 640))], 0),
    ("a tap on the background above the card", [((300, 120), (300, 120))], 2),
    ("a tap on the background below the card", [((100, 760), (101, 761))], 2),
    ("a swipe down the background and the card", [((200, 100), (215, 800))], 2),
]


class TouchOnAnUprightPhone(Touch):
    """A phone held upright (390 x 844 CSS pixels, mobile): a swipe anywhere
    on the page turns, on the background above or below the card too; a tap
    beside the card turns nothing."""

    touch_cases = PHONE_TOUCH_CASES

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser.size(390, 844, mobile=True)

    def finger_points(self, paths, k):
        return [(x0 + (x1 - x0) * k / self.steps, y0 + (y1 - y0) * k / self.steps)
                for (x0, y0), (x1, y1) in paths]

    def shows(self, page, timeout=TIMEOUT, offset=(0, 0)):
        # The card drawn at 390 x 292.5: bookshot's frame scaled to the size shown.
        deadline = time.monotonic() + timeout
        while True:
            shown = self.shown(offset)
            last = difference(shown, resize(self.expected(page), shown[0], shown[1]))
            if matches(last, loose=True):
                return
            if time.monotonic() > deadline:
                self.fail("the page does not show spread %d: mean differences %s" % (page, last[0]))
            time.sleep(0.1)

    def test_swipes_taps_and_what_turns_nothing(self):
        left, top, width, height = self.box()
        self.assertAlmostEqual(width, 390, delta=0.01)
        self.assertGreater(top, 200, "no background above the card to swipe on")
        for what, paths, spread in PHONE_TOUCH_CASES:
            with self.subTest(what):
                frames = self.frames()
                self.fingers(paths)
                if spread == 2:
                    time.sleep(0.5)
                    self.assertEqual(self.frames(), frames, "the card drew: something turned")
                    self.kept_still()
                    continue
                self.settled(frames)
                self.kept_still()
                self.shows(spread)
                frames = self.frames()
                self.key(*(("ArrowLeft", "ArrowLeft", 37) if spread == 4 else ("ArrowRight", "ArrowRight", 39)))
                self.settled(frames)
                self.shows(2)

    def test_a_mouse_counts_where_it_is_released(self):
        pass  # Touch's, at the computer's size


# The program held back (its WebAssembly not instantiated until the test
# says so), so that input comes while the page shows no card yet: a script
# put first in a copy of the page.
HOLD_THE_PROGRAM = """<script>
(function() {
  var instantiate = WebAssembly.instantiate;
  window.cardTestHeld = new Promise(function(go) { window.cardTestGo = go; });
  WebAssembly.instantiate = function() {
    var args = arguments;
    return window.cardTestHeld.then(function() { return instantiate.apply(WebAssembly, args); });
  };
})();
</script>"""


class InputBeforeTheCardRunsChecks:
    """A key, a click or a touch that comes before the program runs is not
    lost: the card takes it once it runs, and turns once (from the first
    spread to the second)."""

    def setUp(self):
        page = read_page()
        at = after(page, "<head>")
        self.held = page_url(self.write("held.html", page[:at] + "\n" + HOLD_THE_PROGRAM + page[at:]))

    def held_page(self):
        self.browser.open(self.held)
        self.assertTrue(self.run_in_card("return !!window.cardTestGo && !!window.cardEarlyInput;"),
                        "the card listens already: nothing is held")
        self.assertEqual(self.frames(), 0)

    def let_go(self):
        self.assertTrue(self.run_in_card("return cardEarlyInput.events.length > 0;"), "the page heard nothing")
        self.assertEqual(self.frames(), 0, "the card ran before it was let go")
        self.run_in_card("cardTestGo();")

    def cases(self):
        return [
            ("Right", lambda: self.key("ArrowRight", "ArrowRight", 39)),
            ("a click on the right half", lambda: self.browser.click(500, 240)),
        ]

    def test_what_comes_before_the_first_frame_acts_once_the_card_runs(self):
        for what, act in self.cases():
            with self.subTest(what):
                self.held_page()
                act()
                self.let_go()
                # The first frame, then the turn; at rest on the next spread.
                wait_for(self, self.browser, lambda: (lambda s: s["frames"] > 1 and s["resting"])(
                    self.card_state()), "the card to turn and come to rest")
                self.shows(2)


class InputBeforeTheCardRuns(InputBeforeTheCardRunsChecks, RunningCard):
    """And touches: the browser's own (DevTools' Input.dispatchTouchEvent)."""

    def setUp(self):
        InputBeforeTheCardRunsChecks.setUp(self)
        self.browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.addCleanup(self.browser.cdp, "Emulation.setTouchEmulationEnabled", {"enabled": False})

    def touch(self, start, end):
        for kind, points in (("touchStart", [start]), ("touchMove", [end]), ("touchEnd", [])):
            self.browser.cdp("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})

    def cases(self):
        return InputBeforeTheCardRunsChecks.cases(self) + [
            ("a swipe right to left", lambda: self.touch((560, 240), (380, 250))),
            ("a tap on the right half", lambda: self.touch((500, 240), (500, 240))),
        ]


class InputBeforeTheCardRunsInWebKit(InputBeforeTheCardRunsChecks, RunningCard):
    """WebKitGTK's MiniBrowser: keys and a click through its WebDriver."""
    engine = "webkit"


class PageLifeChecks:
    """A page's life in any browser: a lost WebGL context, the back/forward
    cache, the page discarded, keys the browser keeps, a frame of another
    page."""

    def lose_context(self):
        self.browser.run("""
            var canvas = document.querySelector('#card-stage canvas');
            window.cardLoss = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
            window.cardLost = false;
            canvas.addEventListener('webglcontextlost', function() { window.cardLost = true; });
            // When the browser says it is back, heard before the card hears it.
            window.cardRestoredAt = null;
            canvas.parentNode.addEventListener('webglcontextrestored', function(e) {
                if (e.target === canvas) window.cardRestoredAt = performance.now();
            }, true);
            cardLoss.loseContext();""")
        wait_for(self, self.browser, lambda: self.browser.run("return cardLost;"), "the context to be lost")

    def test_a_lost_context_given_back_draws_the_same_spread_again(self):
        # Given back, the context has lost everything the card made in it:
        # the card draws the same spread again, with its textures, on a canvas
        # of its own; and again the next time. A phone's browser does it
        # within a second; the deadline here is generous, for a busy machine,
        # and the time it took (the page's own clock) is printed, not judged.
        self.turn_to_the_second_spread()
        for time_lost in ("first", "second"):
            with self.subTest(time_lost):
                self.lose_context()
                time.sleep(0.3)
                self.browser.run("""window.cardLostCanvas = document.querySelector('#card-stage canvas').id;
                    cardLoss.restoreContext();""")
                deadline = time.monotonic() + RESTORED_WITHIN
                wait_for(self, self.browser, lambda: self.browser.run(
                    "var c = document.querySelector('#card-stage canvas');"
                    "return c && c.id != cardLostCanvas && Module.cardResting;"), "the card drawn again",
                    timeout=RESTORED_WITHIN)
                self.shows(2, timeout=max(0.0, deadline - time.monotonic()))
                print("\n  the %s time: drawn again and at rest %.0f ms after the context came back" % (
                    time_lost, self.browser.run("return Module.cardRestedAt - cardRestoredAt;")), file=sys.stderr)
                self.assertIsNone(note_of(self.browser))
        frames = self.frames()
        self.key("ArrowRight", "ArrowRight", 39)
        self.settled(frames)
        self.shows(4)
        # Still in its window as far as it knows: one Alt+Enter shows it
        # fullscreen, one more brings it back.
        self.browser.alt_enter()
        wait_for(self, self.browser, lambda: self.browser.run("return !!document.fullscreenElement;"), "fullscreen")
        self.browser.alt_enter()
        wait_for(self, self.browser, lambda: self.browser.run(
            "return !document.fullscreenElement && Module.cardResting;"), "the card back in the page")

    def test_a_context_given_back_within_the_notes_wait_is_never_said_lost(self):
        # Lost and given back within the 3 s the page waits before it says so,
        # twice, the second loss soon after the first: "The card cannot be
        # shown just now" never shows, not even when either wait has run out.
        self.browser.run("""
            window.cardNotesSeen = [];
            var watch = new MutationObserver(function() {
              var n = document.getElementById('card-note');
              if (n && !n.hidden && n.textContent) cardNotesSeen.push(n.textContent);
            });
            watch.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});""")
        lost_at = None
        for time_lost in ("first", "second"):
            with self.subTest(time_lost):
                self.lose_context()
                lost_at = self.browser.run("return performance.now();")
                time.sleep(0.8)
                self.browser.run("""window.cardLostCanvas = document.querySelector('#card-stage canvas').id;
                    cardLoss.restoreContext();""")
                wait_for(self, self.browser, lambda: self.browser.run(
                    "var c = document.querySelector('#card-stage canvas');"
                    "return c && c.id != cardLostCanvas && Module.cardResting;"), "the card drawn again",
                    timeout=RESTORED_WITHIN)
        # Past the end of both waits, with room for a late timer.
        wait_for(self, self.browser, lambda: self.browser.run("return performance.now();") > lost_at + 4000,
                 "the note's wait to run out")
        self.assertEqual(self.browser.run("return cardNotesSeen;"), [])
        self.assertIsNone(note_of(self.browser))
        self.shows(0)

    def test_a_context_that_does_not_come_back_is_said_and_may_come_back_later(self):
        self.lose_context()
        wait_for(self, self.browser, lambda: note_of(self.browser) is not None, "a note", timeout=15)
        self.assertIn("cannot be shown", note_of(self.browser))
        self.browser.run("cardLoss.restoreContext();")
        self.shows(0, timeout=10)
        self.assertIsNone(note_of(self.browser))

    def test_back_to_a_page_kept_by_the_browser_finds_the_card_where_it_was(self):
        self.write("other.html", "<!doctype html><title>another page</title><p>another page</p>")
        page = self.write("card.html", read_page())
        server = Server(self.dir)
        self.addCleanup(server.close)
        self.open(server.url(os.path.basename(page)))
        self.turn_to_the_second_spread()
        self.browser.run("""window.cardKept = 'kept';
            window.addEventListener('pageshow', function(e) { window.cardCameBack = e.persisted; });""")
        self.browser.driver.get(server.url("other.html"))
        self.browser.driver.back()
        wait_for(self, self.browser, lambda: self.browser.run("return window.cardCameBack !== undefined;"),
                 "the page to come back")
        self.assertEqual(self.browser.run("return [window.cardKept, window.cardCameBack];"), ["kept", True],
                         "the browser did not keep the page in its back/forward cache")
        self.assertIsNone(self.browser.run("return window.cardExitStatus === undefined ? null : cardExitStatus;"))
        self.assertIsNone(note_of(self.browser))
        self.shows(2)
        frames = self.frames()
        self.key("ArrowRight", "ArrowRight", 39)
        self.settled(frames)
        self.shows(4)

    def test_a_page_discarded_for_good_ends_the_card(self):
        self.browser.run("window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));")
        wait_for(self, self.browser, lambda: self.browser.run("return window.cardExitStatus !== undefined;"),
                 "the card to end")
        self.assertEqual(self.browser.run("return cardExitStatus;"), 0)

    def test_keys_with_alt_ctrl_or_meta_keep_their_browser_meaning(self):
        # Each key's own keydown, whether the page kept it from the browser
        # (not the modifiers' own, which WebDriver's keyboard presses too).
        self.browser.run("""window.cardKeys = [];
            window.addEventListener('keydown', function(e) { cardKeys.push([e.key, e.defaultPrevented]); });""")
        alt, ctrl, meta = 1, 2, 4
        cases = [
            # (what, key, code, virtual key, modifiers, kept from the browser, turns)
            ("Alt+Left, the browser's Back", "ArrowLeft", "ArrowLeft", 37, alt, False, False),
            ("Alt+Right, the browser's Forward", "ArrowRight", "ArrowRight", 39, alt, False, False),
            ("Ctrl+Right", "ArrowRight", "ArrowRight", 39, ctrl, False, False),
            ("Cmd+Right", "ArrowRight", "ArrowRight", 39, meta, False, False),
            ("Alt+F4, the window's closing", "F4", "F4", 115, alt, False, False),
            ("Right alone, the card's", "ArrowRight", "ArrowRight", 39, 0, True, True),
        ]
        for what, key, code, vk, modifiers, kept, turns in cases:
            with self.subTest(what):
                frames = self.frames()
                self.browser.run("cardKeys.length = 0;")
                self.key(key, code, vk, modifiers)
                self.assertEqual([prevented for name, prevented in self.browser.run("return cardKeys;")
                                  if name == key], [kept])
                if turns:
                    self.settled(frames)
                    self.shows(2)
                else:
                    time.sleep(0.5)
                    self.assertEqual(self.frames(), frames, "the card acted on it")
                    self.assertIsNone(self.browser.run(
                        "return window.cardExitStatus === undefined ? null : cardExitStatus;"))

    def test_in_a_frame_a_click_gives_the_card_the_keyboard(self):
        page = self.write("card.html", read_page())
        self.write("framed.html", "<!doctype html><title>a page with a card</title>"
                   "<body style='margin:0'><button id=before>a button</button><br>"
                   "<iframe src='%s' width=640 height=480 style='border:0;display:block'></iframe>"
                   % os.path.basename(page))
        server = Server(self.dir)
        self.addCleanup(server.close)
        self.browser.size(700, 560)
        self.addCleanup(self.browser.size, 640, 480)
        self.browser.driver.get(server.url("framed.html"))
        self.browser.run("document.getElementById('before').focus();")
        offset = self.browser.run("var b = document.querySelector('iframe').getBoundingClientRect();"
                                  " return [b.left, b.top];")
        self.card_window = "document.querySelector('iframe').contentWindow"
        self.settled(-1)
        # A click on the right half turns forward and moves the focus, as any
        # click does: the keys then go to the card, not to the button.
        frames = self.frames()
        x, y = self.point(500, 240)
        self.browser.click(x + offset[0], y + offset[1])
        self.settled(frames)
        self.shows(2, offset=offset)
        self.assertEqual(self.browser.run("return document.activeElement.tagName;"), "IFRAME")
        frames = self.frames()
        self.key("ArrowLeft", "ArrowLeft", 37)
        self.settled(frames)
        self.shows(0, offset=offset)



class PageLife(PageLifeChecks, RunningCard):
    """And printing, which Chromium's DevTools commands show: the page in
    print media, and printed to PDF by Chromium's own printing."""

    def printed(self):
        self.browser.cdp("Emulation.setEmulatedMedia", {"media": "print"})
        self.addCleanup(self.browser.cdp, "Emulation.setEmulatedMedia", {"media": ""})
        self.browser.run("window.dispatchEvent(new Event('beforeprint'));")
        return self.browser.run("""
            function box(e) { var b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }
            return {copy: box(document.getElementById('card-print')),
                    still: box(document.getElementById('card-still')),
                    card: box(document.querySelector('#card-stage canvas'))};""")

    def test_printing_shows_the_spread_on_the_screen(self):
        self.turn_to_the_second_spread()
        boxes = self.printed()
        self.assertEqual(boxes["card"][2:], [0, 0], "the WebGL canvas, blank when printed, is printed")
        self.assertEqual(boxes["still"][2:], [0, 0])
        left, top, width, height = boxes["copy"]
        self.assertEqual([width, height], [640, 480])
        shot = crop(png_to_rgb(self.browser.screenshot()), int(left), int(top), 640, 480)
        self.assertTrue(matches(difference(shot, self.expected(2))), "the printed copy is not the spread shown")

    def test_printing_before_the_first_turn_shows_the_still_of_the_opening_pages(self):
        boxes = self.printed()
        self.assertEqual(boxes["copy"][2:], [0, 0])
        self.assertEqual(boxes["card"][2:], [0, 0])
        self.assertGreater(boxes["still"][2], 0, "nothing is printed")

    def on_paper(self):
        """The page printed by Chromium's own printing to PDF, on US Letter
        with no margins, read back by Poppler at 96 dots an inch (a CSS pixel
        a dot): (how many sheets, what is printed on the first: the box of all
        that is not white)."""
        pdf = base64.b64decode(self.browser.cdp("Page.printToPDF", {
            "paperWidth": 8.5, "paperHeight": 11, "marginTop": 0, "marginBottom": 0,
            "marginLeft": 0, "marginRight": 0})["data"])
        path = self.write("printed.pdf", "")
        with open(path, "wb") as f:
            f.write(pdf)
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True, timeout=60).stdout
        sheets = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        subprocess.run(["pdftoppm", "-png", "-r", "96", "-f", "1", "-l", "1", "-singlefile", path,
                        os.path.join(self.dir, "sheet")], check=True, timeout=60)
        with open(os.path.join(self.dir, "sheet.png"), "rb") as f:
            width, height, data = png_to_rgb(f.read())
        row_bytes = width * 3
        inked = [y for y in range(height) if min(data[y * row_bytes:(y + 1) * row_bytes]) < 235]
        self.assertTrue(inked, "the sheet is blank")
        top, bottom = inked[0], inked[-1] + 1
        band = b"".join(data[y * row_bytes:(y + 1) * row_bytes] for y in range(top, bottom))
        columns = [x for x in range(width) if min(band[x * 3::row_bytes] + band[x * 3 + 1::row_bytes] +
                                                      band[x * 3 + 2::row_bytes]) < 235]
        left, right = columns[0], columns[-1] + 1
        return sheets, crop((width, height, data), left, top, right - left, bottom - top)

    def test_printed_on_paper_one_sheet_with_the_spread_shown_or_before_it_the_still(self):
        # Before any turn the still of the opening pages is printed; after a
        # turn, the spread on the screen, across the sheet. Each on one
        # sheet, with the proportions of the card. Each is scaled twice on its
        # way here (by the printing, and back to the card's size), the still a
        # JPEG besides: 3 and 4 % of the range in the mean; the next spread is
        # further off than that.
        for spread, tolerance in ((0, 0.04), (2, 0.03)):
            with self.subTest(spread=spread):
                if spread:
                    self.turn_to_the_second_spread()
                sheets, printed = self.on_paper()
                self.assertEqual(sheets, 1)
                width, height = printed[:2]
                self.assertAlmostEqual(width / height, 4 / 3, delta=0.02, msg="printed %dx%d" % (width, height))
                means, _ = difference(resize(printed, 640, 480), self.expected(spread))
                self.assertTrue(all(m <= tolerance * 255 for m in means),
                                "spread %d is not what is printed: mean differences %s" % (spread, means))
                # Another spread is far from it: the comparison tells them apart.
                means, _ = difference(resize(printed, 640, 480), self.expected(4))
                self.assertTrue(any(m > 0.04 * 255 for m in means))


class PageLifeInWebKit(PageLifeChecks, RunningCard):
    """WebKitGTK's MiniBrowser, Safari's engine (webkit.py)."""
    engine = "webkit"

    @unittest.skip("printing: WebKitWebDriver has no Print Page command and no way to show the page in print media")
    def test_printing_shows_the_spread_on_the_screen(self):
        pass


class OtherPictures(unittest.TestCase):
    def test_new_pictures_take_the_still_of_the_old_ones_out(self):
        # A card made of other pictures (make-card --web) must not show the
        # built card's still to a browser without scripts.
        put = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web",
                           "put_pictures.py")
        self.assertIn('id="card-still"', read_page())
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "border.png")
            subprocess.run([BOOKSHOT, "--page", "0", "--out", picture], check=True, timeout=60)
            out = os.path.join(folder, "card.html")
            subprocess.run([sys.executable, put, PAGE, out, "112=" + picture], check=True, timeout=60)
            with open(out, encoding="utf-8") as f:
                made = f.read()
        self.assertFalse('id="card-still"' in made, "the old pictures' still is kept")
        self.assertTrue("<!-- card still -->" in made, "the place for a still of the new pictures is gone")
        self.assertTrue('id="resource-PNG-112"' in made, "the new picture is missing")


class WithoutScriptsChecks:
    def test_the_page_is_a_guide_to_opening_the_card(self):
        with self.scriptless() as browser:
            browser.open(page_url(PAGE))
            time.sleep(0.5)
            facts = browser.run("""
                var guide = document.getElementById('card-guide');
                var box = guide.getBoundingClientRect();
                var still = guide.querySelector('img');
                return {text: guide.innerText, height: box.height, width: box.width,
                        still: still ? [still.naturalWidth, still.naturalHeight, still.alt,
                                        still.getBoundingClientRect().width] : null,
                        canvases: document.querySelectorAll('canvas:not(#card-print)').length,
                        taller: document.documentElement.scrollHeight > innerHeight,
                        overflow: [getComputedStyle(document.documentElement).overflowY,
                                   getComputedStyle(document.body).overflowY]};""")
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
        if facts["taller"]:
            # A guide longer than the screen can be scrolled to its end.
            self.assertNotIn("hidden", facts["overflow"], "the guide is cut off at the screen's bottom")


class WithoutScripts(WithoutScriptsChecks, unittest.TestCase):
    def scriptless(self):
        """A phone's screen (390 x 844 at 3 pixels a CSS pixel) in a browser
        that runs none of the page's scripts; the driver's still run."""
        browser = Chromium(390, 844, 3, True)
        try:
            browser.cdp("Emulation.setScriptExecutionDisabled", {"value": True})
        except Exception:
            browser.close()
            raise
        return browser


class WithoutScriptsInWebKit(WithoutScriptsChecks, unittest.TestCase):
    engine = "webkit"

    def scriptless(self):
        # MiniBrowser's own setting: no script of the page's markup runs
        # (a mail preview's); the driver's scripts still do.
        from webkit import WebKit
        return WebKit(390, 844, mobile=True, settings=["--enable-javascript-markup=false"])


def load_tests(loader, tests, pattern):
    """The whole file's run: the classes of the browser named (BROWSER)."""
    return browsers.tests_of_engine(tests, BROWSER)


if __name__ == "__main__":
    PAGE, BOOKSHOT = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    if rest[:1] == ["--browser"]:
        BROWSER, rest = rest[1], rest[2:]
    # unittest would show selenium's own deprecation warnings about WebKitGTK's capabilities
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, warnings="ignore")
