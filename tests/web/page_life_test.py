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
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(REPO, "platform", "web"))
BROWSER = "chromium"
TIMEOUT = 60
# How long a context given back may take to show the card again: a phone
# takes about a second; this is a machine's worst, not a goal.
RESTORED_WITHIN = 10
DAMAGED = "This card is incomplete or damaged."
# Whether the page shows the card's opening spread where the card will be (a
# script run in the card's window).
POSTER_SHOWN = """
    var spread = document.querySelector('#card-book > .card-spread');
    if (!spread) return false;
    var style = getComputedStyle(spread);
    return style.display != 'none' && style.visibility == 'visible' && spread.getClientRects().length > 0;"""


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


def on_paper(browser, folder, sheet=1, paper=(8.5, 11), dpi=96):
    """The page printed by Chromium's own printing to PDF, on US Letter (or
    paper, its width and height in inches) with no margins, read back by
    Poppler at 96 dots an inch (a CSS pixel a dot; or dpi): (how many sheets,
    what is printed on the sheet numbered `sheet`: the box of all that is not
    white)."""
    pdf = base64.b64decode(browser.cdp("Page.printToPDF", {
        "paperWidth": paper[0], "paperHeight": paper[1], "marginTop": 0, "marginBottom": 0,
        "marginLeft": 0, "marginRight": 0})["data"])
    path = os.path.join(folder, "printed.pdf")
    with open(path, "wb") as f:
        f.write(pdf)
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True, timeout=60).stdout
    sheets = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    subprocess.run(["pdftoppm", "-png", "-r", str(dpi), "-f", str(sheet), "-l", str(sheet), "-singlefile", path,
                    os.path.join(folder, "sheet")], check=True, timeout=60)
    with open(os.path.join(folder, "sheet.png"), "rb") as f:
        width, height, data = png_to_rgb(f.read())
    row_bytes = width * 3
    inked = [y for y in range(height) if min(data[y * row_bytes:(y + 1) * row_bytes]) < 235]
    if not inked:
        return sheets, None
    top, bottom = inked[0], inked[-1] + 1
    band = b"".join(data[y * row_bytes:(y + 1) * row_bytes] for y in range(top, bottom))
    columns = [x for x in range(width) if min(band[x * 3::row_bytes] + band[x * 3 + 1::row_bytes] +
                                                  band[x * 3 + 2::row_bytes]) < 235]
    left, right = columns[0], columns[-1] + 1
    return sheets, crop((width, height, data), left, top, right - left, bottom - top)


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
                    shown: !!(canvas && !stage.hidden && canvas.style.visibility != 'hidden' &&
                              canvas.getClientRects().length > 0)};""")


class DamagedFileChecks:
    def test_a_file_cut_short_anywhere_says_so(self):
        page = read_page()
        program = page.index('id="card-program"')
        script, script_end = program_script(page)
        cuts = [
            ("just after the page's first script", page.index("</script>") + len("</script>")),
            ("in the page's icon", after(page, '<link rel="icon"', 20)),
            ("in the guide for browsers without scripts", after(page, '<div id="card-guide">', 40)),
            ("in the border picture", after(page, 'id="resource-PNG-112"', 5000)),
            ("between two pictures", page.index('<image id="resource-PNG-113"')),
            ("in the last picture", after(page, 'id="resource-PNG-111"', 100)),
            ("in the book's spreads", after(page, '<svg class="card-spread"', 10)),
            ("in the program", program + (len(page) - program) // 3),
            ("in the page's own script", after(page, "function cardFit()", 10)),
            ("in emscripten's script", (script + script_end) // 2),
            ("in the file's last script", after(page, "<script>cardWhole", 3)),
            ("inside the file's last </script>", page.rindex("</script>") + len("</scr")),
        ]
        for name, at in cuts:
            with self.subTest(cut=name):
                self.browser.driver.get(page_url(self.write("cut.html", page[:at])))
                wait_for(self, self.browser, lambda: note_of(self.browser) is not None, "a note")
                note = note_of(self.browser)
                self.assertIn(DAMAGED, note)
                self.assertIn("Ask the sender to send the card to you again.", note)
                self.assertFalse(self.card_state()["shown"], "a card is shown under the note")
                self.assertFalse(self.run_in_card(POSTER_SHOWN), "the card's opening spread is shown under the note")
                # Nor does a card run behind it: a key turns nothing.
                time.sleep(0.3)
                frames = self.card_state()["frames"]
                self.browser.key("ArrowRight", "ArrowRight", 39)
                time.sleep(0.5)
                self.assertEqual(self.card_state()["frames"], frames, "the card went on behind the note")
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
        at = after(page, 'id="resource-PNG-112"', 3000)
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
            var spreads = document.querySelectorAll('.card-spread');
            return {copy: box(document.getElementById('card-print')),
                    opening: box(spreads[0]),
                    later: Array.prototype.map.call(Array.prototype.slice.call(spreads, 1), box),
                    card: box(document.querySelector('#card-stage canvas'))};""")

    def test_printing_shows_the_spread_on_the_screen(self):
        self.turn_to_the_second_spread()
        boxes = self.printed()
        self.assertEqual(boxes["card"][2:], [0, 0], "the WebGL canvas, blank when printed, is printed")
        self.assertEqual(boxes["opening"][2:], [0, 0])
        self.assertEqual([b[2:] for b in boxes["later"]], [[0, 0]] * len(boxes["later"]))
        left, top, width, height = boxes["copy"]
        self.assertEqual([width, height], [640, 480])
        shot = crop(png_to_rgb(self.browser.screenshot()), int(left), int(top), 640, 480)
        self.assertTrue(matches(difference(shot, self.expected(2))), "the printed copy is not the spread shown")

    def test_printing_before_the_first_turn_shows_the_opening_spread_as_after_a_turn(self):
        # Before the first turn the book's opening spread is printed; after a
        # turn and back, the card's copy of the same spread: in the same box.
        boxes = self.printed()
        self.assertEqual(boxes["copy"][2:], [0, 0])
        self.assertEqual(boxes["card"][2:], [0, 0])
        self.assertEqual([b[2:] for b in boxes["later"]], [[0, 0]] * len(boxes["later"]))
        before = boxes["opening"]
        self.assertEqual(before[2:], [640, 480], "the opening spread is not printed across the page")
        shot = crop(png_to_rgb(self.browser.screenshot()), int(before[0]), int(before[1]), 640, 480)
        self.assertTrue(matches(difference(shot, self.expected(0))), "what is printed is not the opening spread")
        self.browser.cdp("Emulation.setEmulatedMedia", {"media": ""})
        self.turn_to_the_second_spread()
        frames = self.frames()
        self.key("ArrowLeft", "ArrowLeft", 37)
        self.settled(frames)
        self.shows(0)
        boxes = self.printed()
        self.assertEqual(boxes["opening"][2:], [0, 0])
        self.assertEqual(boxes["copy"], before, "the opening spread is printed otherwise after a turn")

    def on_paper(self):
        return on_paper(self.browser, self.dir)

    def test_printed_on_paper_one_sheet_with_the_spread_shown_or_before_it_the_opening_spread(self):
        # Before any turn the book's opening spread is printed; after a turn,
        # the spread on the screen, across the sheet; after a turn back, the
        # opening spread again, as before the turn. Each on one sheet, with
        # the proportions of the card. Each is scaled twice on its way here
        # (by the printing, and back to the card's size): 3 % of the range in
        # the mean; the next spread is further off than that.
        sizes = {}
        for spread, tolerance in ((0, 0.03), (2, 0.03), ("back to 0", 0.03)):
            with self.subTest(spread=spread):
                if spread == 2:
                    self.turn_to_the_second_spread()
                elif spread:
                    frames = self.frames()
                    self.key("ArrowLeft", "ArrowLeft", 37)
                    self.settled(frames)
                    self.shows(0)
                    spread = 0
                sheets, printed = self.on_paper()
                self.assertEqual(sheets, 1)
                width, height = printed[:2]
                sizes.setdefault(spread, []).append((width, height))
                self.assertAlmostEqual(width / height, 4 / 3, delta=0.02, msg="printed %dx%d" % (width, height))
                means, _ = difference(resize(printed, 640, 480), self.expected(spread))
                self.assertTrue(all(m <= tolerance * 255 for m in means),
                                "spread %d is not what is printed: mean differences %s" % (spread, means))
                # Another spread is far from it: the comparison tells them apart.
                means, _ = difference(resize(printed, 640, 480), self.expected(4))
                self.assertTrue(any(m > 0.04 * 255 for m in means))
        self.assertEqual(len(set(sizes[0])), 1, "the opening spread printed otherwise before and after a turn: %r"
                         % sizes[0])
        self.assertEqual(sizes[0][0], sizes[2][0], "two spreads printed at different sizes")


class PageLifeInWebKit(PageLifeChecks, RunningCard):
    """WebKitGTK's MiniBrowser, Safari's engine (webkit.py)."""
    engine = "webkit"

    @unittest.skip("printing: WebKitWebDriver has no Print Page command and no way to show the page in print media")
    def test_printing_shows_the_spread_on_the_screen(self):
        pass


# What each of the browser's frames shows where the card will be, from the
# first script of the page on, until the card has shown for a while: a script
# put before the page's first one records, at every animation frame (each
# frame the browser makes), "card" (the card's canvas over everything, a
# frame of the card drawn in it), "blank canvas" (the canvas shown before the
# card has drawn in it), "spread" (no canvas shown: the book's opening spread
# instead) or "nothing". The program's compiling takes a third of a second
# longer, as on a slow phone (a browser that has compiled it before may have
# drawn the card before its first frame otherwise).
FRAME_WATCH = """<script>
var compile = WebAssembly.compile;
WebAssembly.compile = function(bytes) {
  return new Promise(function(done) { setTimeout(done, 300); }).then(function() { return compile(bytes); });
};
window.cardSeen = [];
(function watch() {
  requestAnimationFrame(function() {
    var canvas = document.querySelector('#card-stage canvas');
    var covers = false;
    if (canvas) {
      var style = getComputedStyle(canvas);
      covers = style.visibility == 'visible' && parseFloat(style.opacity) > 0 && canvas.getClientRects().length > 0;
    }
    var spread = document.querySelector('#card-book > .card-spread');
    var shown = false;
    if (spread) {
      var style = getComputedStyle(spread);
      shown = style.display != 'none' && style.visibility == 'visible' && spread.getClientRects().length > 0;
    }
    var drawn = !!(window.Module && Module.cardFrames);
    cardSeen.push(covers ? (drawn ? 'card' : 'blank canvas') : shown ? 'spread' : 'nothing');
    var cards = cardSeen.filter(function(seen) { return seen == 'card'; }).length;
    if (cards < 10) watch();
  });
})();
</script>
"""


class OpeningSpreadChecks:
    """With scripts, until the card's first frame: its opening spread where
    the card will be, at its size; then the card in its place, with no frame
    between that shows neither."""

    screens = [("a window of the card's size", 640, 480), ("a wide window", 900, 500), ("a high window", 500, 700)]

    def stopped_page(self):
        """A copy of the page whose program never starts (emscripten's script
        only says it was read): the page as it is until the first frame."""
        page = read_page()
        begin, end = program_script(page)
        return self.write("stopped.html", page[:begin] + "<script>Module.preInit();" + page[end:])

    def spread_box(self):
        return self.browser.run("var b = document.querySelector('#card-book > .card-spread').getBoundingClientRect();"
                                " return [b.left, b.top, b.width, b.height];")

    def test_the_opening_spread_stands_where_the_card_will_be_at_its_size(self):
        stopped = self.stopped_page()
        for what, width, height in self.screens:
            with self.subTest(what):
                self.browser.size(width, height)
                self.browser.driver.get(page_url(stopped))
                wait_for(self, self.browser, lambda: self.run_in_card(POSTER_SHOWN), "the opening spread")
                box = self.spread_box()
                # The window's own size (a browser may keep some of it).
                width, height = self.browser.run("return [document.documentElement.clientWidth,"
                                                 " document.documentElement.clientHeight];")
                scale = min(width / 640, height / 480)
                for got, wanted in zip(box, [(width - 640 * scale) / 2, (height - 480 * scale) / 2,
                                             640 * scale, 480 * scale]):
                    self.assertAlmostEqual(got, wanted, delta=0.5, msg="the opening spread at %r" % box)
                # Its pixels: at the card's size, the card's opening frame's;
                # scaled, those of the card's first frame scaled in the same box.
                region = (int(round(box[0])), int(round(box[1])), int(box[2]), int(box[3]))

                def spread_shown(wanted, loose):
                    deadline = time.monotonic() + 10
                    while True:
                        diff = difference(crop(png_to_rgb(self.browser.screenshot()), *region), wanted)
                        if matches(diff, loose):
                            return
                        self.assertLess(time.monotonic(), deadline, "the opening spread is not the card's "
                                        "first frame: %s" % (diff,))
                        time.sleep(0.2)
                if region[2:] == (640, 480):
                    spread_shown(self.expected(0), False)
                else:
                    time.sleep(1)
                    poster = crop(png_to_rgb(self.browser.screenshot()), *region)
                self.assertIsNone(note_of(self.browser))
                # The card itself: its canvas in the same box.
                self.browser.driver.get(page_url(PAGE))
                wait_for(self, self.browser, lambda: self.card_state()["resting"], "the first frame")
                canvas = self.run_in_card("var b = document.querySelector('#card-stage canvas')"
                                          ".getBoundingClientRect(); return [b.left, b.top, b.width, b.height];")
                for got, wanted in zip(canvas, box):
                    self.assertAlmostEqual(got, wanted, delta=0.5, msg="the card at %r, its spread at %r" % (
                        canvas, box))
                self.assertFalse(self.run_in_card(POSTER_SHOWN), "the opening spread stays beside the card")
                if region[2:] != (640, 480):
                    spread_shown(poster, True)
        self.browser.size(640, 480)

    def test_every_frame_shows_the_opening_spread_or_the_card(self):
        page = read_page()
        head = page.index("<script>")
        watched = self.write("watched.html", page[:head] + FRAME_WATCH + page[head:])
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.browser.driver.get(page_url(watched))
                wait_for(self, self.browser, lambda: self.browser.run(
                    "return cardSeen.filter(function(s) { return s == 'card'; }).length >= 10;"), "the card")
                seen = self.browser.run("return cardSeen;")
                # The frames in order, each kind once for each run of it.
                runs = [kind for i, kind in enumerate(seen) if i == 0 or seen[i - 1] != kind]
                self.assertEqual(runs, ["spread", "card"], "frames seen: %r" % seen)


class OpeningSpread(OpeningSpreadChecks, RunningCard):
    pass


class OpeningSpreadInWebKit(OpeningSpreadChecks, RunningCard):
    engine = "webkit"


class OtherPictures(unittest.TestCase):
    def test_new_pictures_take_the_book_of_the_old_ones_out(self):
        # A card made of other pictures (make-card --web) must not show the
        # built card's book, laid out for its own pictures, to a browser
        # without scripts.
        put = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web",
                           "put_pictures.py")
        self.assertIn('class="card-spread"', read_page())
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "border.png")
            subprocess.run([BOOKSHOT, "--page", "0", "--out", picture], check=True, timeout=60)
            out = os.path.join(folder, "card.html")
            subprocess.run([sys.executable, put, PAGE, out, "112=" + picture], check=True, timeout=60)
            with open(out, encoding="utf-8") as f:
                made = f.read()
        self.assertFalse('class="card-spread"' in made, "the old pictures' book is kept")
        self.assertTrue("<!-- card book -->" in made, "the place for a book of the new pictures is gone")
        self.assertTrue('id="resource-PNG-112"' in made, "the new picture is missing")


def picture_files():
    """{identifier: file name} of the card's pictures (resources/card_pictures.cmake)."""
    with open(os.path.join(REPO, "resources", "card_pictures.cmake"), encoding="utf-8") as f:
        return {int(i): name for i, name in re.findall(r"^ +([0-9]+) ([a-z0-9]+\.png)\)?$", f.read(), re.M)}


class Cards:
    """Copies of PAGE with its border and its first 5, 4, ... 1 pages, each
    with its book laid out anew (put_pictures.py, put_still.py with the
    host build's cardpictures), and bookshot's frames of their spreads at
    rest."""

    def __init__(self, folder):
        self.folder = folder
        self.made = {}
        self.frames = {}
        from page_file import picture_elements
        self.pictures = dict(picture_elements(read_page()))
        files = picture_files()
        self.order = list(files)  # the border, then the pages in reading order
        pictures = os.path.join(folder, "pictures")
        os.makedirs(pictures, exist_ok=True)
        for ident, name in files.items():
            with open(os.path.join(pictures, name), "wb") as f:
                f.write(self.pictures[ident])
        self.files = files
        self.pictures_dir = pictures

    def page(self, count):
        """The page of a card of the border and the first `count` pages."""
        if count not in self.made:
            web = os.path.join(HERE, "..", "..", "platform", "web")
            ids = self.order[:1 + count]
            chosen = os.path.join(self.folder, "pictures-%d" % count)
            os.makedirs(chosen, exist_ok=True)
            for ident in ids:
                shutil.copy(os.path.join(self.pictures_dir, self.files[ident]), chosen)
            out = os.path.join(self.folder, "card-%d.html" % count)
            subprocess.run([sys.executable, os.path.join(web, "put_pictures.py"), PAGE, out] +
                           ["%d=%s" % (i, os.path.join(chosen, self.files[i])) for i in ids], check=True, timeout=60)
            subprocess.run([sys.executable, os.path.join(web, "put_still.py"), "--cardpictures",
                            os.path.join(os.path.dirname(BOOKSHOT), "cardpictures"), chosen, out], check=True,
                           timeout=60)
            self.made[count] = out
        return self.made[count]

    def frame(self, page):
        if page not in self.frames:
            path = os.path.join(self.folder, "expected-%d.png" % page)
            subprocess.run([BOOKSHOT, "--page", str(page), "--out", path], check=True, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(path, "rb") as f:
                self.frames[page] = png_to_rgb(f.read())
        return self.frames[page]

    def spread(self, count, k):
        """bookshot's frame of spread k at rest of the card of `count` pages.
        bookshot draws the whole card (five pages): a last spread with one
        page is its left half and, on the right, the border, as the whole
        card's last spread shows it."""
        whole = self.frame(2 * k)
        if 2 * k + 1 < count:
            return whole
        border_side = self.frame(4)
        width, height, left = whole
        rows = []
        for y in range(height):
            row = slice(y * width * 3, (y + 1) * width * 3)
            rows.append(left[row][:width // 2 * 3] + border_side[2][row][width // 2 * 3:])
        return width, height, b"".join(rows)


SPREAD_BOXES = """
    return Array.prototype.map.call(document.querySelectorAll('.card-spread'), function(e) {
        var b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });"""


class WithoutScriptsChecks:
    """The page where no script runs, at a phone's size and a computer's
    (`screens`: name -> (width, height, device pixels a CSS pixel))."""

    screens = {"phone": (390, 844, 1), "computer": (1280, 800, 1)}
    # Whether the screen after a swipe is held against bookshot's frame too.
    swipe_seen = True

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="card-no-scripts-")
        cls.cards = Cards(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def opened(self, browser, count=5):
        browser.open(page_url(self.cards.page(count)))
        deadline = time.monotonic() + TIMEOUT
        # Every picture decoded: the book is drawn.
        while not browser.run("return document.readyState == 'complete';"):
            self.assertLess(time.monotonic(), deadline, "the page never loaded")
            time.sleep(0.05)

    def shows_spread(self, browser, scale, box, count, k):
        """(whether the screen shows spread k of the card of `count` pages in
        the box (CSS pixels), how far it is off). Where the box is not the
        card's size in the screen's pixels, bookshot's frame is brought to
        the box's whole pixels by ImageMagick, whose scaling and the
        browser's differ in fine detail (the border's beads): 3 % of the range
        in the mean, 8 % of values far off; another spread is some 25 % off."""
        left, top = round(box[0] * scale), round(box[1] * scale)
        width, height = int(box[2] * scale), int(box[3] * scale)
        shot = crop(png_to_rgb(browser.screenshot()), left, top, width, height)
        expected = self.cards.spread(count, k)
        if (width, height) == expected[:2]:
            diff = difference(shot, expected)
            return matches(diff), diff
        diff = difference(shot, resize(expected, width, height))
        return all(m <= 0.03 * 255 for m in diff[0]) and all(f <= 0.08 for f in diff[1]), diff

    def assert_shows(self, browser, scale, box, count, k):
        # The browser may paint the pictures a moment after the page has loaded.
        deadline = time.monotonic() + 10
        while True:
            same, diff = self.shows_spread(browser, scale, box, count, k)
            if same:
                return
            if time.monotonic() > deadline:
                if os.environ.get("CARD_KEEP_SHOTS"):
                    with open(os.path.join(os.environ["CARD_KEEP_SHOTS"], "shot-%d-%d.png" % (count, k)), "wb") as f:
                        f.write(browser.screenshot())
                self.fail("spread %d of %d pages at %r is not bookshot's: %s" % (k, count, box, diff))
            time.sleep(0.2)

    def test_every_spread_on_the_border_in_reading_order_for_five_to_one_pages(self):
        for screen, (width, height, scale) in self.screens.items():
            with self.scriptless(width, height, scale, screen == "phone") as browser:
                for count in (5, 4, 3, 2, 1):
                    with self.subTest(screen=screen, pages=count):
                        self.opened(browser, count)
                        boxes = browser.run(SPREAD_BOXES)
                        self.assertEqual(len(boxes), (count + 1) // 2)
                        for k in range(len(boxes)):
                            # Scrolled into view (the driver's script runs), then seen.
                            box = browser.run("var e = document.querySelectorAll('.card-spread')[arguments[0]];"
                                              " e.scrollIntoView({block: 'start', inline: 'start'});"
                                              " var b = e.getBoundingClientRect();"
                                              " return [b.left, b.top, b.width, b.height];", k)
                            self.assertAlmostEqual(box[2] / box[3], 4 / 3, delta=0.01)
                            if screen == "phone":
                                self.assertEqual([box[0], box[2]], [0, width], "a spread does not fill the width")
                            else:
                                self.assertEqual(box[2:], [640, 480], "a spread is not at its own size")
                            self.assert_shows(browser, scale, box, count, k)
                            # A spread is told from the next: the comparison can fail.
                            if k + 1 < len(boxes):
                                self.assertFalse(self.shows_spread(browser, scale, box, count, k + 1)[0])
                        facts = browser.run("""
                            var guide = document.getElementById('card-guide');
                            var box = guide.getBoundingClientRect();
                            return {text: guide.innerText, height: box.height, width: box.width, left: box.left,
                                    canvases: document.querySelectorAll('canvas:not(#card-print)').length,
                                    taller: document.documentElement.scrollHeight > innerHeight,
                                    overflow: [getComputedStyle(document.documentElement).overflowY,
                                               getComputedStyle(document.body).overflowY]};""")
                        self.assertGreater(facts["height"], 100, "the guide is not shown")
                        for words in ("birthday card", "web browser", "Android", "computer", "turns its pages"):
                            self.assertIn(words, facts["text"])
                        # Only ways that work where they are said: no line for an iPhone.
                        self.assertNotIn("iPhone", facts["text"])
                        self.assertEqual(facts["canvases"], 0)
                        self.assertLessEqual(facts["width"], width)
                        if screen == "computer":
                            self.assertGreaterEqual(facts["left"], boxes[0][0] + 640, "the guide is not beside the book")
                        if facts["taller"]:
                            # A page longer than the screen can be scrolled to its end.
                            self.assertNotIn("hidden", facts["overflow"], "the page is cut off at the screen's bottom")

    def test_a_swipe_goes_to_the_next_spread_and_back(self):
        width, height, scale = self.screens["phone"]
        with self.scriptless(width, height, scale, True) as browser:
            self.opened(browser)
            for k, to in ((0, 1), (1, 2), (2, 1), (1, 0)):
                with self.subTest(start=k, to=to):
                    self.swipe(browser, -1 if to > k else 1)
                    deadline = time.monotonic() + 5
                    while True:
                        at = browser.run("return document.getElementById('card-book').scrollLeft;")
                        if abs(at - to * width) <= 1 or time.monotonic() > deadline:
                            break
                        time.sleep(0.1)
                    time.sleep(0.3)
                    self.assertAlmostEqual(browser.run("return document.getElementById('card-book').scrollLeft;"),
                                           to * width, delta=1, msg="not snapped to spread %d" % to)
                    box = browser.run(SPREAD_BOXES)[to]
                    self.assertAlmostEqual(box[0], 0, delta=1)
                    if self.swipe_seen:
                        self.assert_shows(browser, scale, [0, box[1], box[2], box[3]], 5, to)

    def test_on_a_computer_the_next_spread_is_a_scroll_away_and_the_guide_stays(self):
        width, height, scale = self.screens["computer"]
        with self.scriptless(width, height, scale, False) as browser:
            self.opened(browser)
            first, second = browser.run(SPREAD_BOXES)[:2]
            for k, box in ((1, second), (0, first)):
                with self.subTest(to=k):
                    self.scroll(browser, box[1] - first[1] - browser.run("return scrollY;"))
                    deadline = time.monotonic() + 5
                    while abs(browser.run("return scrollY;") - (box[1] - first[1])) > 1:
                        self.assertLess(time.monotonic(), deadline, "the page did not scroll")
                        time.sleep(0.1)
                    now = browser.run(SPREAD_BOXES)[k]
                    self.assertGreaterEqual(now[1], 0)
                    self.assertLessEqual(now[1] + now[3], height, "the spread is not whole on the screen")
                    self.assert_shows(browser, scale, now, 5, k)
                    guide = browser.run("var b = document.getElementById('card-guide').getBoundingClientRect();"
                                        " return [b.top, b.bottom];")
                    self.assertTrue(0 <= guide[0] < height, "the guide scrolled away: %r" % guide)


class WithoutScripts(WithoutScriptsChecks, unittest.TestCase):
    # A phone of 320 x 568 CSS pixels at 2 pixels each: a spread the width
    # of the screen is the card's own 640 x 480 pixels.
    screens = {"phone": (320, 568, 2), "computer": (1280, 800, 1)}

    def scriptless(self, width, height, scale=1, mobile=False):
        """A browser that runs none of the page's scripts; the driver's still run."""
        browser = Chromium(width, height, scale, mobile)
        try:
            browser.cdp("Emulation.setScriptExecutionDisabled", {"value": True})
        except Exception:
            browser.close()
            raise
        return browser

    def swipe(self, browser, direction):
        """A finger across the book, right to left (direction -1) or left to
        right, by 200 of the screen's 320 CSS pixels (DevTools' touch input,
        as in the Touch tests above)."""
        browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        start = 160 - 100 * direction
        browser.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": start, "y": 120}]})
        for k in range(1, 9):
            browser.cdp("Input.dispatchTouchEvent", {
                "type": "touchMove", "touchPoints": [{"x": start + 200 * direction * k / 8, "y": 120}]})
            time.sleep(0.016)
        browser.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def scroll(self, browser, pixels):
        browser.cdp("Input.synthesizeScrollGesture", {
            "x": 400, "y": 300, "xDistance": 0, "yDistance": -pixels, "gestureSourceType": "mouse",
            "speed": 4000})

    def test_printed_a_spread_a_sheet(self):
        # On US Letter, and on a narrow sheet that would take three spreads
        # (read back at 160 dots an inch: the card's 640 pixels across it;
        # Chromium puts the pictures in the PDF at the printed size, and so
        # 4.5 % of the range in the mean there).
        for count, paper in ((5, (8.5, 11)), (2, (8.5, 11)), (1, (8.5, 11)), (5, (4, 11))):
            dpi, tolerance = (96, 0.03) if paper[0] > 4 else (160, 0.045)
            with self.subTest(pages=count, paper=paper), self.scriptless(1280, 800) as browser:
                self.opened(browser, count)
                spreads = (count + 1) // 2
                for k in range(spreads):
                    sheets, printed = on_paper(browser, self.dir, k + 1, paper, dpi)
                    self.assertEqual(sheets, spreads)
                    self.assertIsNotNone(printed, "sheet %d is blank" % (k + 1))
                    width, height = printed[:2]
                    self.assertGreater(width, paper[0] * dpi - 2, "the spread is not printed across the sheet")
                    self.assertAlmostEqual(width / height, 4 / 3, delta=0.02, msg="printed %dx%d" % (width, height))
                    # Against bookshot's frame brought to the printed size.
                    means, _ = difference(printed, resize(self.cards.spread(count, k), width, height))
                    self.assertTrue(all(m <= tolerance * 255 for m in means),
                                    "sheet %d is not spread %d: mean differences %s" % (k + 1, k, means))
                    if k + 1 < spreads:
                        means, _ = difference(printed, resize(self.cards.spread(count, k + 1), width, height))
                        self.assertTrue(any(m > 2 * tolerance * 255 for m in means))


class WithoutScriptsInWebKit(WithoutScriptsChecks, unittest.TestCase):
    engine = "webkit"

    def scriptless(self, width, height, scale=1, mobile=False):
        # MiniBrowser's own setting: no script of the page's markup runs
        # (a mail preview's); the driver's scripts still do.
        from webkit import WebKit
        return WebKit(width, height, scale, mobile, settings=["--enable-javascript-markup=false"])

    # WebKit's driver gives no touch nor wheel (and here a finger of
    # gtk_fingers.c scrolls nothing, touch_webkit_test.py): the book is
    # scrolled by a script, by a part of a spread, and WebKit's snapping
    # takes it to the spread. WebKitGTK then draws the book where the script
    # left it, not where its snapping took it (scrollLeft says 390, the
    # screen shows 240): the snapped place is checked, not the screen.
    swipe_seen = False

    def swipe(self, browser, direction):
        browser.run("document.getElementById('card-book').scrollBy({left: %d, behavior: 'instant'});"
                    % (-120 * direction))

    def scroll(self, browser, pixels):
        browser.run("window.scrollBy(0, %d);" % pixels)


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
