#!/usr/bin/env python3
"""End-to-end checks of the card's web page in real browsers, driven with the
browser's own input (browser.py, webkit.py, firefox.py): what the page shows
is compared with the frames bookshot (of a Linux build) renders offscreen from
the same pictures. The checks every browser passes are written once
(EveryBrowser) and run in headless Chromium, WebKitGTK's MiniBrowser and
Firefox; each browser's class adds what only it can show.

Usage: card_web_e2e.py PAGE BOOKSHOT [--browser chromium|webkit|firefox] [unittest arguments]

A run of the whole file runs the classes of one browser (Chromium's when none
is named); a class or test named on the command line runs in its own browser.

The page is opened from disk (file://), with nothing beside it, except in the
test that serves it from a local web server. A frame matches when, in each of
red, green and blue, the mean difference from bookshot's is within 2 % of the
range and at most 0.5 % of the values are more than 32 levels off.

The tests wait on what the page records (platform/web/card_page.js: Module.cardFrames,
Module.cardResting) and on what it shows, never on a fixed pause.
"""
import http.server
import os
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
from frames import difference, matches, png_to_rgb, crop, resize  # noqa: E402

PAGE = None
BOOKSHOT = None
BROWSER = "chromium"
TIMEOUT = 60


class CardPage(unittest.TestCase):
    engine = "chromium"
    width, height, scale, mobile = 640, 480, 1, False
    # One browser for the class's tests, each opening the page anew (for a
    # browser slow to start), or one browser each.
    one_browser = False
    # The browser's own settings, where it has them (webkit.py: MiniBrowser's).
    settings = ()

    @classmethod
    def setUpClass(cls):
        cls.shared = None
        if cls.one_browser:
            cls.shared = browsers.start(cls.engine, cls.width, cls.height, cls.scale, cls.mobile, cls.settings)

    @classmethod
    def tearDownClass(cls):
        if cls.shared is not None:
            cls.shared.close()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="card-web-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        if self.shared is not None:
            self.browser = self.shared
        else:
            self.browser = browsers.start(self.engine, self.width, self.height, self.scale, self.mobile,
                                          self.settings)
            self.addCleanup(self.browser.close)
        self.open(page_url(PAGE))

    def open(self, url):
        self.browser.open(url)
        self.wait(lambda: self.state()["frames"] >= 1 and self.state()["resting"], "the first frame")

    def state(self):
        return self.browser.run("""
            var canvas = document.querySelector('#card-stage canvas');
            var box = canvas ? canvas.getBoundingClientRect() : null;
            return {frames: Module.cardFrames || 0, resting: !!Module.cardResting,
                    restedAt: Module.cardRestedAt || 0, now: performance.now(),
                    exit: window.cardExitStatus === undefined ? null : window.cardExitStatus,
                    canvas: canvas ? canvas.id : null,
                    box: box ? [box.left, box.top, box.width, box.height] : null,
                    fullscreen: !!document.fullscreenElement,
                    note: document.getElementById('card-note').hidden ? null
                          : document.getElementById('card-note').textContent,
                    view: [window.innerWidth, window.innerHeight]};""")

    def wait(self, done, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; the page: %r" % (what, self.state()))
            time.sleep(0.05)

    def settle(self, frames_before):
        """Waits until the card has drawn since `frames_before` and rests again."""
        self.wait(lambda: (lambda s: s["frames"] > frames_before and s["resting"])(self.state()),
                  "the card to draw and come to rest")

    # --- input, as the browser's own -------------------------------------------
    def key(self, key, code, vk, modifiers=0):
        self.browser.key(key, code, vk, modifiers)

    def alt_enter(self):
        self.browser.alt_enter()

    def page_point(self, x, y):
        """The page's CSS point over the client point (x, y) of the card."""
        left, top, width, height = self.state()["box"]
        return left + (x + 0.5) * width / 640, top + (y + 0.5) * height / 480

    def click(self, x, y, button="left"):
        self.browser.click(*self.page_point(x, y), button)

    def tap(self, x, y):
        self.browser.tap(*self.page_point(x, y))

    # --- frames ------------------------------------------------------------------
    def expected(self, *args):
        path = os.path.join(self.dir, "expected%d.png" % len(os.listdir(self.dir)))
        subprocess.run([BOOKSHOT, *args, "--out", path], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return png_to_rgb(f.read())

    def shown(self):
        """The card as the page shows it, in its own pixels (the page sized so
        that the canvas is drawn 1:1)."""
        left, top, width, height = self.state()["box"]
        shot = png_to_rgb(self.browser.screenshot())
        return crop(shot, int(round(left * self.scale)), int(round(top * self.scale)),
                    int(round(width * self.scale)), int(round(height * self.scale)))

    def shows(self, expected, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            last = difference(self.shown(), expected)
            if matches(last):
                return
            if time.monotonic() > deadline:
                self.fail("the page does not show the expected frame: mean differences %s, far off %s"
                          % (["%.2f" % d for d in last[0]], ["%.3f%%" % (100 * f) for f in last[1]]))
            time.sleep(0.1)

    def alt_enter_leaves_the_card_as_it_is(self):
        """Alt+Enter in a browser that does not show the card fullscreen: the
        card makes its window anew for fullscreen, hears no, and makes it
        anew back in the page (two windows); then it is drawn where and as
        large as before, shows the spread it showed, and turns on."""
        before = self.state()
        number = int(before["canvas"].rsplit("-", 1)[1])
        back = "card-window-%d" % (number + 2)
        self.alt_enter()
        self.wait(lambda: self.state()["canvas"] == back and self.state()["resting"], "the card back in the page")
        time.sleep(0.5)
        state = self.state()
        self.assertEqual(state["canvas"], back, "the card went on asking for fullscreen")
        self.assertFalse(state["fullscreen"])
        self.assertEqual(state["box"], before["box"], "the card is not where it was, as large")
        self.assertIsNone(state["note"])
        self.shows(self.expected("--page", "0"))
        frames = state["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.settle(frames)
        self.shows(self.expected("--page", "2"))


class EveryBrowser:
    """The checks every browser passes: the opening frame, the frames after
    Right, the keypad, Left, a click on each half, Space during a turn and a
    right click against bookshot's, rest, Alt+Enter, Escape."""

    def test_the_opening_frame_is_bookshots(self):
        state = self.state()
        self.assertEqual(state["box"][2:], [640, 480], "drawn 1:1 on a page of the card's size")
        self.shows(self.expected("--page", "0"))
        self.assertEqual(self.browser.run("return document.title;"), "Happy Birthday!")

    def test_right_then_a_click_on_each_half(self):
        first = self.expected("--page", "0")
        second = self.expected("--page", "2")
        self.shows(first)
        for press, shown in [(lambda: self.key("ArrowRight", "ArrowRight", 39), second),
                             (lambda: self.click(100, 240), first),
                             (lambda: self.click(500, 240), second)]:
            frames = self.state()["frames"]
            press()
            self.settle(frames)
            self.shows(shown)

    def test_the_keypad_and_the_left_arrow(self):
        first = self.expected("--page", "0")
        frames = self.state()["frames"]
        # The keypad's 6 with NumLock off types ArrowRight.
        self.key("ArrowRight", "Numpad6", 102)
        self.settle(frames)
        self.shows(self.expected("--page", "2"))
        frames = self.state()["frames"]
        self.key("ArrowLeft", "ArrowLeft", 37)
        self.settle(frames)
        self.shows(first)

    def test_space_during_a_turn_finishes_it_at_once(self):
        # The page notes when Space arrives and how many frames were drawn by
        # then. A turn left alone runs for a second; Space ends it within a
        # few frames. On a machine so busy that Space comes late in the turn,
        # the turn is tried again (a late Space proves nothing).
        self.browser.run("""window.addEventListener('keydown', function(e) {
            if (e.code == 'Space') { window.spaceAt = performance.now(); window.spaceFrames = Module.cardFrames; }
            if (e.code == 'ArrowRight') window.rightAt = performance.now();
        }, true);""")
        second = self.expected("--page", "2")
        first = self.expected("--page", "0")
        for attempt in range(5):
            frames = self.state()["frames"]
            self.key("ArrowRight", "ArrowRight", 39)
            # Space as soon as the turn has drawn its first frame (the page
            # says so itself, without a round trip per look).
            turning = self.browser.run_async("""
                var done = arguments[arguments.length - 1], frames = arguments[0];
                (function look() {
                    if ((Module.cardFrames || 0) > frames) done(Module.cardFrames); else setTimeout(look, 1);
                })();""", frames)
            self.key(" ", "Space", 32)
            self.settle(turning)
            self.shows(second)
            started, space_at, space_frames = self.browser.run(
                "return [window.rightAt, window.spaceAt, window.spaceFrames];")
            self.assertIsNotNone(space_at, "Space never reached the page")
            state = self.state()
            if space_at - started < 600:
                # Left alone the turn would rest no sooner than a second after
                # the right arrow reached the page.
                self.assertLess(state["restedAt"] - started, 1000,
                                "the turn went on after Space (%d frames, at rest %.0f ms after it)"
                                % (state["frames"] - space_frames, state["restedAt"] - space_at))
                return
            # Back to the first spread for another try.
            frames = state["frames"]
            self.key("ArrowLeft", "ArrowLeft", 37)
            self.settle(frames)
            self.shows(first)
        self.fail("Space never came early in a turn: the machine is too busy to tell")

    def test_a_right_click_tilts_and_shows_no_menu(self):
        frames = self.state()["frames"]
        self.click(500, 240, "right")
        self.settle(frames)
        self.shows(self.expected("--page", "0", "--tilt"))
        prevented = self.browser.run("""
            var canvas = document.querySelector('#card-stage canvas');
            var e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
            return !canvas.dispatchEvent(e);""")
        self.assertTrue(prevented, "the browser's context menu is kept off the card")

    def test_at_rest_no_frame_is_asked_for(self):
        state = self.state()
        self.assertTrue(state["resting"])
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            self.assertEqual(self.state()["frames"], state["frames"], "a frame was drawn at rest")
            time.sleep(0.05)

    def test_alt_enter_fullscreen_and_back_and_the_browser_leaving_it(self):
        first_canvas = self.state()["canvas"]
        self.alt_enter()
        self.wait(lambda: self.state()["fullscreen"] and self.state()["canvas"] not in (None, first_canvas)
                  and self.state()["resting"], "fullscreen")
        fullscreen_canvas = self.state()["canvas"]
        self.alt_enter()
        self.wait(lambda: not self.state()["fullscreen"] and self.state()["canvas"] not in (None, fullscreen_canvas)
                  and self.state()["resting"], "the card back in the page")
        self.shows(self.expected("--page", "0"))
        # Into fullscreen again; the browser leaves it by itself (its Escape):
        # the card goes back to the page too, and keeps working.
        self.alt_enter()
        self.wait(lambda: self.state()["fullscreen"] and self.state()["resting"], "fullscreen again")
        fullscreen_canvas = self.state()["canvas"]
        self.browser.run("document.exitFullscreen();")
        self.wait(lambda: not self.state()["fullscreen"] and self.state()["canvas"] not in (None, fullscreen_canvas)
                  and self.state()["resting"], "the card back after the browser left fullscreen")
        frames = self.state()["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.settle(frames)
        self.shows(self.expected("--page", "2"))
        # One Alt+Enter is enough to go fullscreen again: the card knows it is
        # back in its window.
        self.alt_enter()
        self.wait(lambda: self.state()["fullscreen"], "fullscreen after the browser's own leaving")

    def test_alt_enter_where_fullscreen_is_refused_leaves_the_card_as_it_is(self):
        # How a browser may say no: it allows no fullscreen (a frame without
        # allowfullscreen), it has no fullscreen of elements at all (an
        # iPhone's Safari), it refuses the request afterwards.
        refusals = [
            ("fullscreen not allowed",
             "Object.defineProperty(document, 'fullscreenEnabled', {value: false});"
             "Object.defineProperty(document, 'webkitFullscreenEnabled', {value: false});"),
            ("no fullscreen of elements",
             "stage.requestFullscreen = undefined; stage.webkitRequestFullscreen = undefined;"),
            ("the request refused afterwards",
             "stage.requestFullscreen = function() { return Promise.reject(new TypeError('refused')); };"),
        ]
        for what, refusal in refusals:
            with self.subTest(what):
                self.open(page_url(PAGE))
                self.browser.run("var stage = document.getElementById('card-stage');" + refusal)
                self.alt_enter_leaves_the_card_as_it_is()

    def test_escape_ends_the_card_and_nothing_turns_afterwards(self):
        self.key("Escape", "Escape", 27)
        self.wait(lambda: self.state()["exit"] is not None, "the card to end")
        state = self.state()
        self.assertEqual(state["exit"], 0)
        self.assertIsNone(state["canvas"], "the card's canvas is gone")
        self.assertIsNotNone(state["note"], "the page says what happened")
        self.assertIn("ended", state["note"])
        self.assertIn("Reload", state["note"])
        frames = state["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.browser.click(500, 240)
        time.sleep(0.3)
        self.assertEqual(self.state()["frames"], frames)
        self.assertEqual(self.state()["exit"], 0)
        if self.browser.console() is not None:  # WebKit's driver does not pass the console on
            self.assertEqual(page_console(self.browser), [], "the ending leaves nothing on the console")


class CardInChromium(EveryBrowser, CardPage):
    """And what Chromium's DevTools commands can show: a finger's tap, a tab
    hidden behind another, the console."""

    def test_right_then_a_click_on_the_left_half_then_a_tap_on_the_right_half(self):
        first = self.expected("--page", "0")
        second = self.expected("--page", "2")
        self.shows(first)
        frames = self.state()["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.settle(frames)
        self.shows(second)
        frames = self.state()["frames"]
        self.click(100, 240)
        self.settle(frames)
        self.shows(first)
        frames = self.state()["frames"]
        self.tap(500, 240)
        self.settle(frames)
        self.shows(second)

    def test_a_tab_hidden_during_a_turn_waits_then_the_turn_ends_where_it_should(self):
        # The page notes how many frames the card has asked for when the tab is
        # hidden, and twice more while it stays hidden; another tab in front
        # hides this one. The swap that was waiting when the tab went may still
        # be answered, and the card ask once more; after that it waits, asking
        # for nothing, until the tab is back. Two things keep it so, each
        # enough alone: the hidden tab is a minimised window, for which the
        # card waits for messages, and a swap waits for an animation frame,
        # which a hidden tab does not get. (When the tab comes back, the
        # browser may answer the waiting swap before it says so: the count at
        # that moment proves nothing.)
        self.browser.run("""
            window.cardVisibility = [];
            function note(what) { cardVisibility.push([what, Module.cardFrames || 0]); }
            document.addEventListener('visibilitychange', function () {
                note(document.visibilityState);
                if (document.visibilityState !== 'hidden') return;
                setTimeout(function () { note('still hidden'); }, 500);
                setTimeout(function () { note('still hidden later'); }, 1600);
            });""")
        card_tab = self.browser.driver.current_window_handle
        frames = self.state()["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.wait(lambda: self.state()["frames"] > frames, "the turn's first frame")
        self.browser.driver.switch_to.new_window("tab")
        time.sleep(3)  # longer than a turn, and than the page's notes while hidden
        self.browser.driver.switch_to.window(card_tab)
        self.wait(lambda: len(self.browser.run("return cardVisibility;")) >= 4, "the tab hidden and shown again")
        notes = self.browser.run("return cardVisibility;")[:4]
        self.assertEqual([what for what, _ in notes], ["hidden", "still hidden", "still hidden later", "visible"])
        at_hiding, hidden, hidden_later = [frames for _, frames in notes[:3]]
        self.assertLessEqual(hidden - at_hiding, 1, "the card went on asking for frames in a hidden tab")
        self.assertEqual(hidden_later, hidden, "the card went on asking for frames in a hidden tab")
        # Restored, the card draws at least once (the rest of the turn, or the
        # window shown again). Counted from the hidden tab's last count, that
        # frame cannot be missed: the count when the tab came back may already
        # include it, since the browser may answer the waiting swap first.
        self.settle(hidden_later)
        self.shows(self.expected("--page", "2"))
        self.assertIsNone(self.state()["exit"])

    def finger(self, start, end):
        """A finger pressed at the page point `start`, moved to `end` and lifted there."""
        self.browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        for kind, points in (("touchStart", [start]), ("touchMove", [end]), ("touchEnd", [])):
            self.browser.cdp("Input.dispatchTouchEvent",
                             {"type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})

    def test_a_finger_lifted_exactly_on_the_right_or_bottom_edge_clicks_nothing(self):
        # The canvas unscaled, with room beside it (right) or below it (bottom),
        # so that its edge lies inside the page. A touch stays the canvas' until
        # it lifts, wherever the finger goes: lifted at x == 640 or y == 480,
        # just off the client area, after a move right (a swipe back, on the
        # first spread) or down, it is no click. A right click after the
        # lifts, behind them in the queue, tilts the book; the card shown
        # tilted on its first spread says that neither lift turned a page.
        cases = [
            # page size, the lift's point from the canvas' left, top, width, height
            ((800, 480), lambda left, top, width, height: (left + width, top + height / 2)),
            ((640, 600), lambda left, top, width, height: (left + width * 3 / 4, top + height)),
        ]
        for (page_width, page_height), lift in cases:
            self.browser.size(page_width, page_height)
            self.wait(lambda: self.state()["view"] == [page_width, page_height], "the page at its new size")
            left, top, width, height = self.state()["box"]
            self.assertEqual([width, height], [640, 480], "drawn 1:1")
            self.finger((left + 500.5, top + 240.5), lift(left, top, width, height))
        frames = self.state()["frames"]
        self.click(500, 240, "right")
        self.settle(frames)
        self.shows(self.expected("--page", "0", "--tilt"))
        # A tap counts where the finger lands: landing in the last column and
        # lifting just off the edge, it is a click on the right half.
        frames = self.state()["frames"]
        self.finger((left + width - 0.5, top + height / 2), (left + width, top + height / 2))
        self.settle(frames)
        self.shows(self.expected("--page", "2", "--tilt"))

    def test_a_normal_run_writes_nothing_to_the_console(self):
        frames = self.state()["frames"]
        self.key("ArrowRight", "ArrowRight", 39)
        self.settle(frames)
        self.assertEqual(page_console(self.browser), [])

    def test_debug_in_the_address_opens_the_debug_channel(self):
        self.open(page_url(PAGE) + "?debug")
        self.assertNotEqual(page_console(self.browser), [], "with ?debug the card's messages reach the console")




class CardInWebKit(EveryBrowser, CardPage):
    """WebKitGTK's MiniBrowser, Safari's engine (webkit.py: its driver's touch
    reaches the page as a mouse, and it does not pass the console on)."""
    engine = "webkit"


class CardWithoutFullscreenInWebKit(CardPage):
    """WebKit with its fullscreen turned off (MiniBrowser's own setting), as
    Safari has it on an iPhone: no requestFullscreen on an element."""
    engine = "webkit"
    settings = ("--enable-fullscreen=false",)

    def test_alt_enter_leaves_the_card_as_it_is(self):
        self.assertEqual(self.browser.run("return [typeof document.getElementById('card-stage').requestFullscreen,"
                                          " !!document.fullscreenEnabled];"), ["undefined", False])
        self.alt_enter_leaves_the_card_as_it_is()


class CardInFirefox(EveryBrowser, CardPage):
    """Firefox through its own WebDriver BiDi server (firefox.py)."""
    engine = "firefox"
    one_browser = True  # Firefox takes some ten seconds to start here

    @unittest.skip("Firefox here denies every request for fullscreen (under Xvfb, driven through WebDriver "
                   "BiDi, even on a plain key press with its window focused)")
    def test_alt_enter_fullscreen_and_back_and_the_browser_leaving_it(self):
        pass


class CardFromAServer(CardPage):
    """The same file served by a plain static web server."""

    def setUp(self):
        folder = os.path.dirname(os.path.abspath(PAGE))

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        global_page = PAGE
        self.url = "http://127.0.0.1:%d/%s" % (self.server.server_address[1], os.path.basename(global_page))
        self.dir = tempfile.mkdtemp(prefix="card-web-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.browser = browsers.start(self.engine, self.width, self.height)
        self.addCleanup(self.browser.close)
        self.open(self.url)

    def test_served_it_shows_the_opening_frame(self):
        self.shows(self.expected("--page", "0"))


class CardFromAServerInWebKit(CardFromAServer):
    engine = "webkit"


class PhoneChecks:
    def whole_card_shows_and_turns(self, press):
        left, top, width, height = self.state()["box"]
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(left + width, 390 + 0.01)
        self.assertLessEqual(top + height, 844 + 0.01)
        self.assertAlmostEqual(width, 390, delta=0.01, msg="as wide as the phone")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.01, msg="proportions kept")
        first = self.expected("--page", "0")
        self.assertTrue(self.same_spread(self.shown(), first))
        frames = self.state()["frames"]
        press(500, 240)
        self.settle(frames)
        self.assertTrue(self.same_spread(self.shown(), self.expected("--page", "2")))

    @staticmethod
    def same_spread(shown, expected):
        """Shown larger than the card: scaled back to its size; smaller: the
        card scaled down to it, as the browser did."""
        if shown[0] >= expected[0]:
            return matches(difference(shrink(shown, expected[0], expected[1]), expected), loose=True)
        return matches(difference(shown, resize(expected, shown[0], shown[1])), loose=True)


class CardOnAPhone(PhoneChecks, CardPage):
    """A phone held upright: 390 x 844 CSS pixels at three device pixels each."""
    width, height, scale, mobile = 390, 844, 3, True

    def test_the_whole_card_shows_and_a_tap_turns_a_page(self):
        self.whole_card_shows_and_turns(self.tap)


class CardOnAPhoneInWebKit(PhoneChecks, CardPage):
    """A window of a phone's size, 390 x 844 (WebKit here has one pixel per CSS
    pixel, and its driver's touch reaches the page as a mouse: a click)."""
    engine = "webkit"
    width, height, scale, mobile = 390, 844, 1, True

    def test_the_whole_card_shows_and_a_click_turns_a_page(self):
        self.whole_card_shows_and_turns(self.click)


class CardOnAPhoneInFirefox(PhoneChecks, CardPage):
    """A phone held upright in Firefox: 390 x 844 CSS pixels at three device
    pixels each (browsingContext.setViewport), a finger's tap (a touch
    pointer of input.performActions)."""
    engine = "firefox"
    width, height, scale, mobile = 390, 844, 3, True

    def test_the_whole_card_shows_and_a_tap_turns_a_page(self):
        self.whole_card_shows_and_turns(self.tap)


def page_console(browser):
    """What the page wrote to the console: everything but the notes of
    Chromium's own GPU process about its software renderer ("GL Driver
    Message ... GPU stall due to ReadPixels", when it reads the canvas back to
    show it)."""
    return [m for m in browser.console() if "GL Driver Message" not in m]


def shrink(image, width, height):
    """A picture scaled to width x height by nearest pixels (enough to tell
    spreads apart)."""
    w, h, data = image
    out = bytearray(width * height * 3)
    for y in range(height):
        sy = min(h - 1, (y * h + h // 2) // height)
        for x in range(width):
            sx = min(w - 1, (x * w + w // 2) // width)
            out[(y * width + x) * 3:(y * width + x) * 3 + 3] = data[(sy * w + sx) * 3:(sy * w + sx) * 3 + 3]
    return width, height, bytes(out)


class CardWithoutFromBase64(CardPage):
    """A browser without Uint8Array.fromBase64 (older Safari and Firefox): the
    page decodes its program with atob instead."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="card-web-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": "delete Uint8Array.fromBase64;"})
        self.open(page_url(PAGE))

    def test_the_opening_frame_is_bookshots(self):
        self.assertEqual(self.browser.run("return typeof Uint8Array.fromBase64;"), "undefined")
        self.shows(self.expected("--page", "0"))


class CardWithoutWebGL(unittest.TestCase):
    def test_the_cards_own_message_is_shown_on_the_page(self):
        with Chromium(640, 480, webgl=False) as browser:
            browser.driver.get(page_url(PAGE))
            deadline = time.monotonic() + TIMEOUT
            while browser.run("return window.cardExitStatus === undefined;"):
                self.assertLess(time.monotonic(), deadline, "the card neither opened nor ended")
                time.sleep(0.05)
            self.assertEqual(browser.run("return window.cardExitStatus;"), 1)
            note = browser.run("return document.getElementById('card-note').hidden ? '' :"
                               " document.getElementById('card-note').textContent;")
            self.assertIn("Can't Create A GL Rendering Context.", note)

    def test_the_note_has_the_boxs_caption_as_heading_and_its_text_as_body(self):
        with Chromium(640, 480, webgl=False) as browser:
            browser.driver.get(page_url(PAGE))
            deadline = time.monotonic() + TIMEOUT
            while browser.run("return window.cardExitStatus === undefined;"):
                self.assertLess(time.monotonic(), deadline, "the card neither opened nor ended")
                time.sleep(0.05)
            parts = browser.run("""
                var note = document.getElementById('card-note');
                return [note.hidden].concat(Array.prototype.map.call(note.children, function (child) {
                    return [child.tagName, child.textContent];
                }));""")
            self.assertEqual(parts, [False, ["STRONG", "ERROR"], ["P", "Can't Create A GL Rendering Context."]])


def load_tests(loader, tests, pattern):
    """The whole file's run: the classes of the browser named (BROWSER)."""
    return browsers.tests_of_engine(tests, BROWSER)


if __name__ == "__main__":
    PAGE, BOOKSHOT = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    if rest[:1] == ["--browser"]:
        BROWSER, rest = rest[1], rest[2:]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
