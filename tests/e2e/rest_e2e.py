#!/usr/bin/env python3
"""End-to-end checks that the real happy-birthday rests: under Xvfb, with no
window manager, the X server counts the frames the card presents (xprobe
frames: every drawing into its window) while it stands still, after another
window uncovered it, after a resize, during a page turn and while minimised.
What the screen shows is compared with frames bookshot renders offscreen.

Usage: rest_e2e.py CARD XPROBE BOOKSHOT [unittest arguments]
"""
import os
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
import book_e2e  # noqa: E402
import card_e2e  # noqa: E402
from card_e2e import TITLE, Xvfb  # noqa: E402


class RestTest(book_e2e.BookTest):
    screen = "1024x768x24"

    def frames(self, seconds, during=None):
        return card_e2e.count_frames(self.x, card_e2e.XPROBE, self.window[0], seconds, during)

    def settle(self, expected):
        """The window shows the expected frame, and the card has stopped drawing."""
        self.screen_shows(expected)
        deadline = time.monotonic() + 20
        while self.frames(0.5) != 0:
            if time.monotonic() > deadline:
                self.fail("the card never stopped drawing")

    def test_at_rest_it_presents_no_frame_for_a_second(self):
        self.settle(self.expected("--page", "0"))

        def wander():
            # The pointer moving over the window changes nothing on it.
            for x in range(100, 600, 50):
                self.x.run("xdotool", "mousemove", str(x), "240")
                time.sleep(0.05)

        self.assertEqual(self.frames(1.2, during=wander), 0)

    def test_what_another_window_uncovered_is_drawn_again(self):
        first = self.expected("--page", "0")
        self.settle(first)
        # A magenta window over the middle, gone again: the X server keeps no
        # copy of what lay under it, so only the card can bring it back.
        drawn = self.frames(1.0, during=lambda: self.x.run(card_e2e.XPROBE, "cover", "100", "100", "300", "200",
                                                           "0.3"))
        self.assertGreaterEqual(drawn, 1)
        self.screen_shows(first)
        self.assertEqual(self.frames(1.0), 0)  # and then it rests again

    def test_a_resize_is_drawn_at_the_new_size(self):
        self.settle(self.expected("--page", "0"))
        for width, height in ((800, 600), (500, 300)):
            self.x.run("xdotool", "windowsize", "--sync", self.window[0], str(width), str(height))
            self.screen_shows(self.expected("--page", "0", "--size", "%dx%d" % (width, height)))
            self.assertEqual(self.frames(1.0), 0)

    def test_a_turn_animates_at_the_display_rate_then_rests(self):
        # A small window draws its frames quickly even on a busy machine, so
        # that frames not held to the display's rate would be far too many.
        self.x.run("xdotool", "windowsize", "--sync", self.window[0], "160", "120")
        self.settle(self.expected("--page", "0", "--size", "160x120"))
        # The turn lasts one second of the card's clock, inside the 1.8 s
        # counted, and the card draws only while it runs: held to 60 frames
        # a second that is some 60 frames (a few more for the key's own
        # passes, fewer on a busy machine); drawn as fast as the processor
        # allows, it is a few hundred.
        drawn = self.frames(1.8, during=lambda: self.x.press(self.window[0], "Right"))
        self.assertGreaterEqual(drawn, 5, "the turn was not animated")
        self.assertLessEqual(drawn, 80, "the turning frames were not held to the display's rate")
        self.settle(self.expected("--page", "2", "--size", "160x120"))

    def test_minimised_it_draws_nothing_and_restored_it_shows_where_it_is(self):
        self.settle(self.expected("--page", "0"))
        # A turn starts (the key is let go at once), and the card is minimised
        # the way a window manager does it (without one, the window itself
        # stays where it is, so every frame presented would still count).
        self.x.press(self.window[0], "Right")
        self.x.run("xprop", "-id", self.window[0], "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                   "_NET_WM_STATE_HIDDEN")
        time.sleep(0.1)
        # The rest of the turn's second passes without a frame.
        self.assertEqual(self.frames(1.5), 0)
        self.x.run("xprop", "-id", self.window[0], "-remove", "_NET_WM_STATE")
        self.settle(self.expected("--page", "2"))

    # The book's own cases run in book_e2e.
    test_first_spread_then_right_arrow_then_a_click_back = None
    test_a_right_click_tilts_and_a_second_one_straightens = None
    test_alt_enter_there_and_back_keeps_the_spread_and_the_tilt = None


if __name__ == "__main__":
    card_e2e.CARD, card_e2e.XPROBE, book_e2e.BOOKSHOT = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
