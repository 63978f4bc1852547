#!/usr/bin/env python3
"""End-to-end checks of the book in the real happy-birthday under Xvfb: what
the screen shows is compared with frames bookshot renders offscreen from the
same pictures (Mesa both ways, so the two agree to a few levels of colour).

Usage: book_e2e.py CARD XPROBE BOOKSHOT [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
import card_e2e  # noqa: E402
from card_e2e import TITLE, WINDOW_TIMEOUT, Xvfb, crop, read_ppm  # noqa: E402

BOOKSHOT = None


def difference(a, b):
    """Mean absolute difference per channel, and the share of channel values
    more than 32 levels apart."""
    assert a[0] == b[0] and a[1] == b[1], "sizes differ: %r %r" % (a[:2], b[:2])
    total = 0
    far = 0
    for x, y in zip(a[2], b[2]):
        d = x - y if x > y else y - x
        total += d
        far += d > 32
    return total / len(a[2]), far / len(a[2])


class BookTest(unittest.TestCase):
    screen = "640x480x24"

    def setUp(self):
        self.x = Xvfb(self.screen)
        self.addCleanup(self.x.stop)
        self.dir = tempfile.mkdtemp(prefix="card-book-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shots = 0
        self.card = subprocess.Popen([card_e2e.CARD], env=self.x.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.stop_card)
        self.window = self.x.wait_window(TITLE)

    def stop_card(self):
        try:
            os.killpg(self.card.pid, 9)
        except ProcessLookupError:
            pass
        self.card.wait()

    def expected(self, *args):
        path = os.path.join(self.dir, "expected%d" % len(os.listdir(self.dir)))
        subprocess.run([BOOKSHOT, *args, "--out", path + ".png"], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["convert", path + ".png", "ppm:" + path + ".ppm"], check=True, timeout=60)
        return read_ppm(path + ".ppm")

    def shows(self, expected):
        """(whether the screen shows the expected frame, the difference)."""
        path = os.path.join(self.dir, "shot%d.ppm" % self.shots)
        self.shots += 1
        self.x.run(card_e2e.XPROBE, "shot", path)
        shown = crop(read_ppm(path), expected[0], expected[1])
        os.remove(path)
        last = difference(shown, expected)
        return last[0] < 2.0 and last[1] < 0.002, last

    def screen_shows(self, expected, timeout=WINDOW_TIMEOUT):
        """Waits until the window shows the expected frame; fails with the
        last difference otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            same, last = self.shows(expected)
            if same:
                return
            if time.monotonic() > deadline:
                self.fail("the screen does not show the expected frame: mean difference %.2f, %.2f%% far off"
                          % (last[0], 100 * last[1]))
            time.sleep(0.05)

    def press(self, key, leaving):
        """A key held until the screen no longer shows the frame leaving: the
        card reads its keys once a frame, so it is held until the card has
        surely seen it, however slow a busy machine makes the card's frames."""
        self.x.keys(self.window[0], "keydown", key)
        try:
            deadline = time.monotonic() + WINDOW_TIMEOUT
            while self.shows(leaving)[0]:
                if time.monotonic() > deadline:
                    self.fail("the card did not react to %s" % key)
                time.sleep(0.05)
        finally:
            self.x.run("xdotool", "keyup", key)

    def test_first_spread_then_right_arrow_then_a_click_back(self):
        first = self.expected("--page", "0")
        self.screen_shows(first)
        self.press("Right", leaving=first)
        self.screen_shows(self.expected("--page", "2"))
        # A left click on the left half turns back.
        self.x.run("xdotool", "mousemove", "100", "240", "click", "1")
        self.screen_shows(self.expected("--page", "0"))

    def test_a_right_click_tilts_and_a_second_one_straightens(self):
        self.x.run("xdotool", "mousemove", "500", "240", "click", "3")
        self.screen_shows(self.expected("--page", "0", "--tilt"))
        self.x.run("xdotool", "mousemove", "500", "240", "click", "3")
        self.screen_shows(self.expected("--page", "0"))

    def test_alt_enter_there_and_back_keeps_the_spread_and_the_tilt(self):
        first = self.expected("--page", "0")
        self.screen_shows(first)
        self.press("Right", leaving=first)
        self.x.run("xdotool", "mousemove", "500", "240", "click", "3")
        before = self.expected("--page", "2", "--tilt")
        self.screen_shows(before)
        self.x.alt_enter(self.window[0])
        window = self.x.wait_window(TITLE, other_than=self.window[0])
        self.screen_shows(self.expected("--page", "2", "--tilt", "--fullscreen"))
        self.x.alt_enter(window[0])
        self.x.wait_window(TITLE, other_than=window[0])
        self.screen_shows(before)


class LargerScreenBookTest(BookTest):
    """A screen larger than the window, so that the pointer can leave it."""
    screen = "1024x768x24"

    test_a_right_click_tilts_and_a_second_one_straightens = None
    test_alt_enter_there_and_back_keeps_the_spread_and_the_tilt = None

    def test_a_release_outside_the_window_turns_nothing(self):
        first = self.expected("--page", "0")
        self.screen_shows(first)
        # Pressed on the right half, released beside the window: no turn. The
        # right click after it is handled after it, so once the tilt shows, the
        # release has been dealt with.
        self.x.run("xdotool", "mousemove", "500", "240", "mousedown", "1", "mousemove", "800", "240",
                   "mouseup", "1", "mousemove", "500", "240", "click", "3")
        self.screen_shows(self.expected("--page", "0", "--tilt"))

    def test_a_release_inside_counts_wherever_the_press_was(self):
        first = self.expected("--page", "0")
        self.screen_shows(first)
        # Pressed beside the window, released over its right half: a forward turn.
        self.x.run("xdotool", "mousemove", "800", "240", "mousedown", "1", "mousemove", "500", "240",
                   "mouseup", "1")
        self.screen_shows(self.expected("--page", "2"))

    def test_keypad_arrows_turn_with_numlock_off(self):
        first = self.expected("--page", "0")
        self.screen_shows(first)
        self.press("KP_Right", leaving=first)
        second = self.expected("--page", "2")
        self.screen_shows(second)
        self.press("KP_Left", leaving=second)
        self.screen_shows(first)


if __name__ == "__main__":
    card_e2e.CARD, card_e2e.XPROBE, BOOKSHOT = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
