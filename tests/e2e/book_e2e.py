#!/usr/bin/env python3
"""End-to-end checks of the book in the real happy-birthday under Xvfb: what
the screen shows is compared with frames bookshot renders offscreen from the
same pictures (Mesa both ways, so the two agree to a few levels of colour).

Usage: book_e2e.py CARD XPROBE BOOKSHOT [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
import card_e2e  # noqa: E402
from card_e2e import TITLE, Xvfb  # noqa: E402

BOOKSHOT = None


def read_ppm(path):
    """(width, height, bytes of RGB, top row first) of a binary PPM."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]


def crop(image, width, height):
    """The top-left width x height of an image (the card's window is there)."""
    w, h, rgb = image
    rows = [rgb[y * w * 3:(y * w + width) * 3] for y in range(height)]
    return width, height, b"".join(rows)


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
        self.dir = tempfile.mkdtemp()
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

    def screen_shows(self, expected, timeout=10):
        """Waits until the window shows the expected frame; fails with the
        last difference otherwise."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            path = os.path.join(self.dir, "shot%d.ppm" % self.shots)
            self.shots += 1
            self.x.run(card_e2e.XPROBE, "shot", path)
            shown = crop(read_ppm(path), expected[0], expected[1])
            last = difference(shown, expected)
            if last[0] < 2.0 and last[1] < 0.002:
                return
            time.sleep(0.2)
        self.fail("the screen does not show the expected frame: mean difference %.2f, %.2f%% far off"
                  % (last[0], 100 * last[1]))

    def test_first_spread_then_right_arrow_then_a_click_back(self):
        self.screen_shows(self.expected("--page", "0"))
        self.x.press(self.window[0], "Right")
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
        self.x.press(self.window[0], "Right")
        self.x.run("xdotool", "mousemove", "500", "240", "click", "3")
        before = self.expected("--page", "2", "--tilt")
        self.screen_shows(before)
        self.x.alt_enter(self.window[0])
        window = self.x.wait_window(TITLE, other_than=self.window[0])
        self.screen_shows(self.expected("--page", "2", "--tilt", "--fullscreen"))
        self.x.alt_enter(window[0])
        self.x.wait_window(TITLE, other_than=window[0])
        self.screen_shows(before)


if __name__ == "__main__":
    card_e2e.CARD, card_e2e.XPROBE, BOOKSHOT = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
