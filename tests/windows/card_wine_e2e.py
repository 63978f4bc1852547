#!/usr/bin/env python3
"""End-to-end tests of happy-birthday.exe, the Windows card, under Wine.

Every test has an X server (Xvfb, no window manager) and a Wine of its own
(wine_session.py), runs the card there and looks at it from outside as the
Linux end-to-end tests do (tests/e2e: xwininfo, xdotool, xprobe), comparing
the client area with frames bookshot (the Linux build's) draws offscreen from
the same pictures.

With no window manager Wine draws each window's frame itself; the client area
is the X child window Wine makes for OpenGL inside it.

Usage: card_wine_e2e.py CARD_EXE PREFIX XPROBE BOOKSHOT [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing lands in the source folder
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import book_e2e  # noqa: E402
import card_e2e  # noqa: E402
from wine_session import WineSession  # noqa: E402

CARD = PREFIX = XPROBE = BOOKSHOT = None
TITLE = card_e2e.TITLE
# A program under Wine takes a while to start on a busy machine.
START_TIMEOUT = 90


class WineCardTest(unittest.TestCase):
    screen = "1024x768x24"

    def setUp(self):
        self.x = card_e2e.Xvfb(self.screen)
        self.addCleanup(self.x.stop)
        self.wine = WineSession(PREFIX, self.x.env)
        self.addCleanup(self.wine.stop)
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.card = None
        self.shots = 0

    # -- the card ------------------------------------------------------------

    def start_card(self):
        self.card, self.out, self.err = self.wine.start(CARD)
        self.addCleanup(self.kill_card)
        return self.x.wait_window(TITLE, timeout=START_TIMEOUT)

    def kill_card(self):
        if self.card.poll() is None:
            self.card.kill()
        self.card.wait()

    def wait_exit(self, timeout=60):
        """The card's exit status (Wine passes on its low 8 bits)."""
        status = self.card.wait(timeout=timeout)
        self.out.seek(0)
        self.err.seek(0)
        self.card_stdout = self.out.read()
        self.card_stderr = self.err.read().decode(errors="replace")
        return status

    def client(self, window):
        """(x, y, width, height) on the screen of the window's client area."""
        out = self.x.run("xwininfo", "-id", window[0], "-children").stdout
        children = re.findall(r"^\s+0x[0-9a-f]+ .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out, re.M)
        self.assertEqual(len(children), 1, "one client window inside the frame: %s" % out)
        width, height, x, y = (int(v) for v in children[0])
        return window[5] + x, window[6] + y, width, height

    def assert_windowed(self, window, client_width=640, client_height=480):
        """Title, outer corner at the screen's corner, client size, a frame."""
        self.assertEqual(window[1], TITLE)
        self.assertEqual((window[5], window[6]), (0, 0))
        x, y, width, height = self.client(window)
        self.assertEqual((width, height), (client_width, client_height))
        self.assertGreater(y, 0, "a windowed card has a caption above its client area")
        self.assertEqual(len([w for w in self.x.windows() if w[1] == TITLE and self.x.viewable(w[0])]), 1)
        return x, y

    # -- what the screen shows -------------------------------------------------

    def expected(self, *args):
        path = os.path.join(self.dir, "expected%d" % self.shots)
        self.shots += 1
        subprocess.run([BOOKSHOT, *args, "--out", path + ".png"], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["convert", path + ".png", "ppm:" + path + ".ppm"], check=True, timeout=60)
        return book_e2e.read_ppm(path + ".ppm")

    def difference(self, origin, expected):
        """How far the area at origin is from the expected frame now."""
        left, top = origin
        path = os.path.join(self.dir, "shot%d.ppm" % self.shots)
        self.shots += 1
        self.x.run(XPROBE, "shot", path)
        width, height, rgb = book_e2e.read_ppm(path)
        rows = [rgb[((top + y) * width + left) * 3:((top + y) * width + left + expected[0]) * 3]
                for y in range(expected[1])]
        self.last_shot = path
        return book_e2e.difference((expected[0], expected[1], b"".join(rows)), expected)

    def showing(self, origin, expected):
        mean, far = self.difference(origin, expected)
        self.last_difference = (mean, far)
        return mean < 2.0 and far < 0.002

    def shows(self, origin, expected, timeout=60):
        """Waits until the area at origin shows the expected frame."""
        deadline = time.monotonic() + timeout
        while not self.showing(origin, expected):
            if time.monotonic() > deadline:
                self.fail_frame(origin, expected)
            time.sleep(0.3)

    def fail_frame(self, origin, expected):
        kept = os.environ.get("CARD_E2E_KEEP")
        if kept:  # for a person looking into a failure: the last screen and the frame expected
            shutil.copy(self.last_shot, os.path.join(kept, "screen.ppm"))
            with open(os.path.join(kept, "expected.ppm"), "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (expected[0], expected[1]) + expected[2])
        self.fail("the client area at %r does not show the expected frame: mean difference %.2f, %.2f%% far off"
                  % ((origin,) + self.last_difference[:1] + (100 * self.last_difference[1],)))

    def hold(self, window, key, until, timeout=60):
        """Holds a key down until the card shows its effect, as a patient
        finger does: the card reads keys once a frame, and a frame under Wine
        on a busy machine can take longer than a quick press."""
        self.x.run("xdotool", "windowfocus", "--sync", window[0], check=False)
        self.x.run("xdotool", "keydown", key)
        try:
            deadline = time.monotonic() + timeout
            while not until():
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.1)
            return True
        finally:
            self.x.run("xdotool", "keyup", key)

    def turn(self, window, key, origin, expected):
        if not self.hold(window, key, lambda: self.showing(origin, expected)):
            self.fail_frame(origin, expected)

    def escape(self, window):
        self.assertTrue(self.hold(window, "Escape", lambda: self.card.poll() is not None),
                        "the card did not end on Escape")

    def click(self, origin, x, y, button):
        self.x.run("xdotool", "mousemove", str(origin[0] + x), str(origin[1] + y), "click", str(button))


class WindowTest(WineCardTest):
    def test_title_and_client_size_then_escape_ends_with_0(self):
        window = self.start_card()
        self.assert_windowed(window)
        self.escape(window)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.card_stdout, b"")
        self.assertEqual(self.card_stderr, "")  # a normal run prints nothing

    def test_close_requests_end_with_0(self):
        ways = [
            ("Alt+F4", lambda window: self.x.keys(window[0], "keydown", "alt", "key", "F4", "keyup", "alt")),
            # What a window manager's close box sends.
            ("the desktop's close request", lambda window: self.x.run(XPROBE, "close", window[0])),
        ]
        for name, close in ways:
            with self.subTest(name):
                window = self.start_card()
                close(window)
                self.assertEqual(self.wait_exit(), 0)
                self.x.wait_no_window(TITLE)

    def test_refused_fullscreen_answered_yes_keeps_the_spread_then_no_ends_with_1(self):
        # A 1024 x 768 screen has no 640 x 480 mode: the card asks.
        window = self.start_card()
        origin = self.assert_windowed(window)
        second_spread = self.expected("--page", "2")
        self.turn(window, "Right", origin, second_spread)
        self.x.alt_enter(window[0])
        box = self.x.wait_window("Zarn GL")
        self.x.keys(box[0], "key", "Return")  # Yes: on in a window
        self.x.wait_no_window("Zarn GL")
        window = self.x.wait_window(TITLE, other_than=window[0])
        origin = self.assert_windowed(window)
        self.shows(origin, second_spread)
        self.x.alt_enter(window[0])
        box = self.x.wait_window("Zarn GL")
        self.x.keys(box[0], "key", "n")  # No: the card closes
        error = self.x.wait_window("ERROR")
        self.x.keys(error[0], "key", "Return")
        self.assertEqual(self.wait_exit(), 1)
        self.assertFalse(any(w[1] == TITLE and self.x.viewable(w[0]) for w in self.x.windows()))


class BookTest(WineCardTest):
    def test_keys_and_clicks_turn_the_pages(self):
        window = self.start_card()
        origin = self.assert_windowed(window)
        first, second = self.expected("--page", "0"), self.expected("--page", "2")
        self.shows(origin, first)
        self.turn(window, "Right", origin, second)
        self.turn(window, "Left", origin, first)
        self.click(origin, 500, 240, 1)  # the right half turns forward
        self.shows(origin, second)
        self.click(origin, 100, 240, 1)  # the left half turns back
        self.shows(origin, first)

    def test_a_right_click_tilts_and_a_second_one_straightens(self):
        window = self.start_card()
        origin = self.assert_windowed(window)
        self.click(origin, 500, 240, 3)
        self.shows(origin, self.expected("--page", "0", "--tilt"))
        self.click(origin, 500, 240, 3)
        self.shows(origin, self.expected("--page", "0"))


class RestTest(WineCardTest):
    def frames(self, window, seconds, during=None):
        """Frames presented into the client area within the next `seconds`, as
        the X server counts them; `during` runs while they are counted."""
        client = self.x.run("xwininfo", "-id", window[0], "-children").stdout
        child = re.findall(r"^\s+(0x[0-9a-f]+) ", client, re.M)
        self.assertEqual(len(child), 1, client)
        return card_e2e.count_frames(self.x, XPROBE, child[0], seconds, during)

    def test_at_rest_it_draws_nothing_and_a_turn_is_held_to_the_display_rate(self):
        window = self.start_card()
        origin = self.assert_windowed(window)
        self.shows(origin, self.expected("--page", "0"))
        deadline = time.monotonic() + 30
        while self.frames(window, 1.0) != 0:
            if time.monotonic() > deadline:
                self.fail("the card never stopped drawing")
        # The turn lasts one second, inside the 1.8 s counted: held to 60
        # frames a second that is some 60 frames (fewer on a busy machine);
        # drawn as fast as the processor allows, a few hundred.
        drawn = self.frames(window, 1.8, during=lambda: self.x.press(window[0], "Right"))
        self.assertGreaterEqual(drawn, 5, "the turn was not animated")
        self.assertLessEqual(drawn, 80, "the turning frames were not held to the display's rate")
        self.shows(origin, self.expected("--page", "2"))
        self.assertEqual(self.frames(window, 1.0), 0, "the card went on drawing after the turn")


class FullscreenTest(WineCardTest):
    screen = "640x480x24"

    def test_ten_switches_then_escape_ends_with_0(self):
        window = self.start_card()
        # On a screen no larger than the window, Wine keeps the framed window
        # on the screen: the client area loses the caption's height.
        self.assertEqual(self.client(window)[2], 640)
        fullscreen_frame = self.expected("--page", "0", "--fullscreen")
        for switch in range(10):
            self.x.alt_enter(window[0])
            window = self.x.wait_window(TITLE, other_than=window[0], timeout=START_TIMEOUT)
            self.assertIsNone(self.card.poll(), "the card ended at switch %d" % (switch + 1))
            self.assertEqual((window[5], window[6]), (0, 0))
            x, y, width, height = self.client(window)
            if switch % 2 == 0:
                # Fullscreen: a popup on the 640 x 480 mode, no frame, no pointer.
                self.assertEqual((window[3], window[4]), (640, 480))
                self.assertEqual((x, y, width, height), (0, 0, 640, 480))
                self.shows((0, 0), fullscreen_frame)
            else:
                self.assertEqual(width, 640)
                self.assertGreater(y, 0)
        self.escape(window)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.card_stderr, "")


if __name__ == "__main__":
    CARD, PREFIX, XPROBE, BOOKSHOT = sys.argv[1:5]
    for tool in (XPROBE, BOOKSHOT):
        if not os.access(tool, os.X_OK):
            sys.exit("card_wine_e2e: no %s (build the Linux tree first: scripts/build release)" % tool)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
