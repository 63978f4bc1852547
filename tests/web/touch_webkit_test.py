#!/usr/bin/env python3
"""Touch on the card's page in WebKit (WebKitGTK's MiniBrowser, Safari's
engine): page_life_test.py's table of touches, with TouchEvents dispatched
from the page's script, and a mouse through WebDriver.

Usage: touch_webkit_test.py PAGE BOOKSHOT [unittest arguments]

WebKit here has no touch input of its own to drive: its WebDriver turns a
touch pointer into a mouse, the X screen under it (Xvfb) has no touch device
and none can be made (no uinput), and under GTK's Broadway display, which
passes a browser's touches on as the platform's, WebKit draws no page. So the touches are WebKit's own TouchEvents, made with its
document.createTouch and createTouchList (Safari's way: WebKit has no Touch
constructor) and dispatched to the element under the finger's first point,
as WebKit's event handler would dispatch them.

What that proves: WebKit's touch event model (its Touch, TouchList and
TouchEvent, read by the page's handlers), the backend's gestures on them
(every case of the table, frames against bookshot's), and that the page
cancels every touch's start and end in WebKit (its listeners are not passive
there), so that WebKit makes no mouse events or click of its own from a
touch, and that the card's stage has touch-action none in WebKit, so that a
finger neither scrolls nor zooms the page. What it does not: WebKit's own
recognition of a finger's gestures on a device (scrolling, pinching, a
double tap) from the platform's touch events.
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_life_test as life  # noqa: E402
from webkit import WebKit  # noqa: E402

# One touch event of the fingers still down after it (touches) and those it
# moved, put down or lifted (changed), each [identifier, clientX, clientY]:
# made with WebKit's own constructors, dispatched to the element where the
# first changed finger landed.
DISPATCH_TOUCH = """
    var kind = arguments[0], down = arguments[1], changed = arguments[2];
    var targets = window.cardTouchTargets || (window.cardTouchTargets = {});
    function touch(finger) {
      var id = finger[0], x = finger[1], y = finger[2];
      if (!targets[id]) targets[id] = document.elementFromPoint(x, y);
      return document.createTouch(window, targets[id], id, x + scrollX, y + scrollY, x, y);
    }
    function list(touches) { return document.createTouchList.apply(document, touches); }
    var touches = down.map(touch), changedTouches;
    if (kind == 'touchend') {
      changedTouches = changed.map(touch);
    } else {
      var ids = changed.map(function(f) { return f[0]; });
      changedTouches = touches.filter(function(t) { return ids.indexOf(t.identifier) >= 0; });
    }
    var target = changedTouches[0].target;
    var event = new TouchEvent(kind, {
      touches: list(touches), changedTouches: list(changedTouches),
      targetTouches: list(touches.filter(function(t) { return t.target === target; })),
      bubbles: true, cancelable: true, composed: true, view: window});
    target.dispatchEvent(event);
    if (kind == 'touchend') changed.forEach(function(f) { delete targets[f[0]]; });"""


class TouchInWebKit(life.Touch):
    """The touch table in WebKit with TouchEvents dispatched from script (see
    the file's comment for what that proves and what not), and WebKit's own
    mouse input through WebDriver, on the second spread."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="card-touch-webkit-")
        cls.browser = WebKit(640, 480)

    def touch_on(self):
        pass  # TouchEvents made by the page's script need no switch

    def fingers(self, paths):
        def touch(kind, down, changed):
            fingers = [[i, x, y] for i, (x, y) in enumerate(down)]
            if kind == "touchend":  # every finger lifted where its path ends
                moved = [[i, x, y] for i, (x, y) in enumerate(self.finger_points(paths, self.steps))]
            else:
                moved = [f for f in fingers if f[0] in changed]
            self.browser.run(DISPATCH_TOUCH, kind, fingers, moved)

        for count in range(1, len(paths) + 1):
            touch("touchstart", self.finger_points(paths[:count], 0), [count - 1])
        for k in range(1, self.steps + 1):
            touch("touchmove", self.finger_points(paths, k), list(range(len(paths))))
        touch("touchend", [], [])

    def kept_still(self):
        # The page does not move for a dispatched event. What keeps WebKit
        # from acting on a finger of its own: the touch's start and end
        # cancelled (checked by Touch's own), and touch-action none on the
        # card or an element around it, as WebKit reads the style.
        super().kept_still()
        actions = self.browser.run("""
            var box = document.querySelector('#card-stage canvas').getBoundingClientRect(), seen = [];
            for (var e = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
                 e; e = e.parentElement) {
              seen.push(getComputedStyle(e).touchAction);
            }
            return seen;""")
        self.assertIn("none", actions, "a finger on the card may scroll or zoom the page in WebKit")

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
