#!/usr/bin/env python3
"""Touch on the card's page in WebKit (WebKitGTK's MiniBrowser, Safari's
engine): page_life_test.py's table of touches and its mouse case.

Usage: touch_webkit_test.py PAGE BOOKSHOT [unittest arguments]

WebKit's WebDriver turns a touch pointer into a mouse, and the X screen under
the browser (Xvfb) has no touch device. So the browser is given a touch
screen of GTK's own (webkit.py's fingers: gtk_fingers.c, a GTK module in the
browser, hands its web view GTK's touch events, as GTK hands it a touch
screen's). The fingers go through WebKit's touch handling in the browser and
the page's process: the page's touch events (TouchEvent, Touch, TouchList as
WebKit makes them, and whether the page cancels them) and the mouse events
that WebKit makes of a touch. WebKit here makes mouse buttons of a first
finger even when the page cancels its touch events (GTK's imitation of a
pointer): a page that took them for a mouse would turn twice, or on a swipe
up or down, and the table's frames catch it.

What it does not prove: how the X server and a device's driver make those
events; the part that takes GTK's place in Safari on an iPhone (UIKit's);
and WebKit's scrolling and zooming under a finger, which its GTK gestures do
not do here (a pinch on a page that neither cancels it nor has touch-action
leaves the page's scale at 1), so that the page's scroll and scale are not
checked here.
"""
import os
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_life_test as life  # noqa: E402
from webkit import WebKit  # noqa: E402


class TouchInWebKit(life.Touch):
    """The touch table in WebKit with a touch screen's events, and WebKit's
    own mouse input through WebDriver, on the second spread."""
    engine = "webkit"

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="card-touch-webkit-")
        cls.browser = WebKit(640, 480, fingers=True)

    def touch_on(self):
        # The touch events that have reached the page, counted where every
        # one passes, so that a test knows when its fingers are through.
        self.browser.run("""
            window.cardTouchEnds = 0;
            window.addEventListener('touchend', function() { cardTouchEnds += 1; },
                                    {passive: true, capture: true});""")

    def fingers(self, paths):
        ends = self.browser.run("return cardTouchEnds;")
        for number in range(len(paths)):
            self.browser.finger("begin", number, *self.finger_points(paths, 0)[number])
            time.sleep(0.016)
        for k in range(1, self.steps + 1):
            for number, point in enumerate(self.finger_points(paths, k)):
                self.browser.finger("update", number, *point)
            time.sleep(0.016)
        for number, point in enumerate(self.finger_points(paths, self.steps)):
            self.browser.finger("end", number, *point)
        life.wait_for(self, self.browser, lambda: self.browser.run("return cardTouchEnds;") >= ends + len(paths),
                      "the fingers' touch events to reach the page")

    def tap_at(self, x, y):
        # One finger down and up at the card's client point (x, y).
        self.fingers([((x, y), (x, y))])

    def test_a_touch_the_browser_cancels_taps_and_turns_nothing(self):
        # WebKitGTK hands the page a GTK touch that is cancelled as a
        # touchend (seen here: touchstart, mousedown, touchend), so no
        # touchcancel can be made in this browser; Chromium's test proves it.
        self.skipTest("WebKitGTK makes a touchend of a cancelled touch")

    def kept_still(self):
        # WebKit here neither scrolls nor zooms under a finger (see above):
        # what is left to check is that the page cancelled the touch.
        self.cancelled()

    def mouse(self, presses):
        actions = []
        for i, (x, y) in enumerate(presses):
            px, py = self.point(x, y)
            actions.append({"type": "pointerMove", "x": int(round(px)), "y": int(round(py)), "origin": "viewport",
                            "duration": 0 if i == 0 else 50})
            if i == 0:
                actions.append({"type": "pointerDown", "button": 0})
        actions.append({"type": "pointerUp", "button": 0})
        self.browser.actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                              "actions": actions})


if __name__ == "__main__":
    life.PAGE, life.BOOKSHOT = sys.argv[1], sys.argv[2]
    # unittest would show selenium's own deprecation warnings about WebKitGTK's capabilities
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2, warnings="ignore")
