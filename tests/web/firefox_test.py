#!/usr/bin/env python3
"""The card's page in a second browser: Debian's firefox-esr shows the same
opening frame as bookshot. Firefox's headless mode has no WebGL here, so it
runs on an Xvfb of the test's own, in kiosk mode (the page fills the 640 x 480
screen, no toolbars), with a fresh profile whose user.js forces WebGL on
(Mesa's llvmpipe draws it) and keeps it off the network; the X screen is read
with ImageMagick's `import -window root`.

Usage: firefox_test.py PAGE BOOKSHOT [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from firefox import USER_JS  # noqa: E402
from frames import crop, difference, matches, png_to_rgb  # noqa: E402
from xvfb import Xvfb  # noqa: E402

PAGE = BOOKSHOT = None
FIREFOX = os.environ.get("CARD_FIREFOX", "/usr/bin/firefox-esr")
TIMEOUT = 120


class OpeningFrameInFirefox(unittest.TestCase):
    def test_firefox_shows_bookshots_opening_frame(self):
        work = tempfile.mkdtemp(prefix="card-firefox.")
        self.addCleanup(shutil.rmtree, work, True)
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.write(USER_JS)
        expected_png = os.path.join(work, "expected.png")
        subprocess.run([BOOKSHOT, "--page", "0", "--out", expected_png], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(expected_png, "rb") as f:
            expected = png_to_rgb(f.read())

        x = Xvfb("640x480x24")
        self.addCleanup(x.stop)
        env = dict(x.env, HOME=work, MOZ_CRASHREPORTER_DISABLE="1", MOZ_DISABLE_AUTO_SAFE_MODE="1")
        env.pop("MOZ_HEADLESS", None)
        firefox = subprocess.Popen([FIREFOX, "--no-remote", "--profile", profile, "--kiosk", "--width", "640", "--height", "480",
                                    "file://" + os.path.abspath(PAGE)],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        self.addCleanup(lambda: (os.killpg(firefox.pid, 9), firefox.wait()))
        deadline = time.monotonic() + TIMEOUT
        last = None
        while True:
            screen = subprocess.run(["import", "-window", "root", "png:-"], env=x.env, capture_output=True,
                                    timeout=60)
            if screen.returncode == 0 and screen.stdout:
                last = difference(crop(png_to_rgb(screen.stdout), 0, 0, 640, 480), expected)
                if matches(last):
                    return
            if time.monotonic() > deadline:
                self.fail("Firefox does not show the opening frame: %r" % (last,))
            time.sleep(0.5)


if __name__ == "__main__":
    PAGE, BOOKSHOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
