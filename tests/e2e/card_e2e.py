#!/usr/bin/env python3
"""End-to-end tests of the real happy-birthday program under Xvfb.

Every test starts its own X server on a display number the server picks
itself (-displayfd), runs the card there and looks at it from outside with
xwininfo, xdotool and xprobe (the close request and screenshots).

Usage: card_e2e.py CARD XPROBE [unittest arguments, e.g. CardTest.test_escape]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb  # noqa: E402

CARD = None
XPROBE = None
TITLE = "Happy Birthday!"

# How long a wait for something the card shows or does may take before the
# test calls it lost. Each wait ends as soon as its event comes, so these only
# matter for a card that is broken; they are long enough for a card starved of
# the CPU by a busy machine.
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 60
# A card asked to end by a signal ends at once (its waits look for the signal
# every 100 ms); the signal tests call it lost after this, well before the
# test runner's own timeout.
SIGNAL_EXIT_TIMEOUT = 10


def read_ppm(path):
    """(width, height, bytes of RGB, top row first) of a binary PPM file."""
    with open(path, "rb") as f:
        return parse_ppm(f.read())


def parse_ppm(data):
    """(width, height, bytes of RGB, top row first) of a binary PPM's bytes."""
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


def count_frames(x, xprobe, window_id, seconds, during=None):
    """Frames presented into the window within the next `seconds`, as the X
    server counts them (`xprobe frames`); `during` runs, in this thread, while
    they are counted."""
    counted = {}

    def count():
        counted["out"] = x.run(xprobe, "frames", window_id, str(seconds), timeout=seconds + 20).stdout

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.2)  # the counter is listening before anything happens
    if during is not None:
        during()
    counter.join()
    return int(counted["out"])


def crop(image, width, height):
    """The top-left width x height of an image (the card's window is there)."""
    w, h, rgb = image
    rows = [rgb[y * w * 3:(y * w + width) * 3] for y in range(height)]
    return width, height, b"".join(rows)


class Xvfb(xvfb.Xvfb):
    """The shared private X server, with the waits and key presses of these tests."""

    def wait_window(self, name, timeout=WINDOW_TIMEOUT, other_than=None):
        """The viewable top-level window of that name (and not other_than)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for w in self.windows():
                if w[1] == name and w[0] != other_than and self.viewable(w[0]):
                    return w
            time.sleep(0.05)
        raise AssertionError("no window %r appeared; windows: %r" % (name, self.windows()))

    def wait_no_window(self, name, timeout=WINDOW_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not any(w[1] == name and self.viewable(w[0]) for w in self.windows()):
                return
            time.sleep(0.05)
        raise AssertionError("window %r did not go away" % name)

    def shot(self, path):
        """The whole screen, read back as (width, height, RGB bytes)."""
        self.run(XPROBE, "shot", path)
        return read_ppm(path)

    def wait_drawn(self, scratch, timeout=WINDOW_TIMEOUT):
        """Waits until the card's window area shows a picture, not a black window."""
        path = os.path.join(scratch, "drawn.ppm")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(crop(self.shot(path), 640, 480)[2]):
                return
            time.sleep(0.05)
        raise AssertionError("the card's window stayed black")

    def keys(self, window_id, *actions):
        """Focuses the window, then types through XTEST (as a keyboard does)."""
        self.run("xdotool", "windowfocus", "--sync", window_id, check=False)
        self.run("xdotool", *actions)

    def press(self, window_id, key):
        """A key pressed and let go, as a finger does (a quick tap counts)."""
        self.keys(window_id, "key", key)

    def alt_enter(self, window_id):
        # Enter goes up while Alt is still held: that is the switch.
        self.keys(window_id, "keydown", "alt", "keydown", "Return", "keyup", "Return", "keyup", "alt")


class CardTest(unittest.TestCase):
    screen = "1024x768x24"

    def setUp(self):
        self.x = Xvfb(self.screen)
        self.addCleanup(self.x.stop)
        self.card = None

    def start_card(self, env=None, preexec_fn=None):
        self.stderr = tempfile.TemporaryFile()
        self.card = subprocess.Popen([CARD], env=env or self.x.env, stdout=subprocess.PIPE,
                                     stderr=self.stderr, start_new_session=True, preexec_fn=preexec_fn)
        self.addCleanup(self.kill_card, self.card)
        return self.card

    def scratch(self):
        """A folder for screenshots, removed when the test ends."""
        folder = tempfile.mkdtemp(prefix="card-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def kill_card(self, card):
        # The card and anything it forked (message boxes run in a child).
        try:
            os.killpg(card.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        card.wait()

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        status = self.card.wait(timeout=timeout)
        self.stderr.seek(0)
        self.card_stderr = self.stderr.read().decode(errors="replace")
        return status

    def escape(self, window_id):
        """Escape acts while it is down: it is held until the card has ended
        (however long a busy machine makes that), then let go."""
        self.x.keys(window_id, "keydown", "Escape")
        try:
            return self.wait_exit()
        finally:
            self.x.run("xdotool", "keyup", "Escape", check=False)

    def assert_card_window(self, window, fullscreen=False):
        wid, name, klass, width, height, x, y = window
        self.assertEqual(name, TITLE)
        self.assertEqual(klass, '"OpenGL" "OpenGL"')
        self.assertEqual((width, height, x, y), (640, 480, 0, 0))

    def test_opens_its_window_and_quits_on_escape(self):
        self.start_card()
        window = self.x.wait_window(TITLE)
        self.assert_card_window(window)
        self.assertEqual([w for w in self.x.windows() if w[1] == TITLE and self.x.viewable(w[0])], [window])
        self.assertEqual(self.escape(window[0]), 0)
        self.assertEqual(self.card.stdout.read(), b"")
        self.assertEqual(self.card_stderr, "")  # no console noise in a normal run

    def test_a_close_request_quits_with_status_zero(self):
        self.start_card()
        window = self.x.wait_window(TITLE)
        self.x.run(XPROBE, "close", window[0])
        self.assertEqual(self.wait_exit(), 0)

    def wait_exit_after_signal(self, sig):
        """The card's exit status once it has ended on a signal; a card that
        has not ended within SIGNAL_EXIT_TIMEOUT fails the test here."""
        try:
            return self.wait_exit(timeout=SIGNAL_EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the card did not end within %d s of %s" % (SIGNAL_EXIT_TIMEOUT, sig.name))

    def test_termination_signals_end_it_with_status_zero(self):
        """SIGTERM, SIGINT and SIGHUP end the card with status 0 and nothing on
        stderr, while it draws and while the fullscreen-mode question is open
        (the question goes with it)."""
        scratch = self.scratch()
        cases = [(moment, sig) for moment in ("drawing", "asking")
                 for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
        for moment, sig in cases:
            if self.card is not None and self.card.poll() is None:
                break  # the previous case's card did not end: that failure says it all
            with self.subTest(signal=sig.name, moment=moment):
                self.start_card()
                window = self.x.wait_window(TITLE)
                if moment == "drawing":
                    self.x.wait_drawn(scratch)
                else:
                    # A 1024 x 768 screen has no 640 x 480 mode: the card asks.
                    self.x.alt_enter(window[0])
                    self.x.wait_window("Zarn GL")
                self.card.send_signal(sig)
                self.assertEqual(self.wait_exit_after_signal(sig), 0)
                self.assertEqual(self.card_stderr, "")
                self.x.wait_no_window("Zarn GL")
                self.x.wait_no_window(TITLE)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        """Started as nohup starts it (SIGHUP ignored), the card lives on after
        SIGHUP and still ends on SIGTERM with status 0."""
        scratch = self.scratch()
        card = self.start_card(preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        window = self.x.wait_window(TITLE)
        self.x.wait_drawn(scratch)
        before = crop(self.x.shot(os.path.join(scratch, "before.ppm")), 640, 480)
        card.send_signal(signal.SIGHUP)
        # A right click after the signal tilts the book: a card still running
        # draws it, one that ended on SIGHUP is gone.
        self.x.run("xdotool", "mousemove", "--window", window[0], "320", "240", "click", "3")
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while True:
            self.assertIsNone(card.poll(), "the card ended on the SIGHUP it was started to ignore")
            if crop(self.x.shot(os.path.join(scratch, "after.ppm")), 640, 480) != before:
                break
            self.assertLess(time.monotonic(), deadline, "the card did not draw the tilt")
            time.sleep(0.05)
        card.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit_after_signal(signal.SIGTERM), 0)
        self.assertEqual(self.card_stderr, "")

    def test_with_sigint_ignored_the_other_signals_still_end_it(self):
        """Started as a shell starts a background job (SIGINT ignored), the card
        still ends with status 0 on SIGTERM and on SIGHUP: the signal it was
        told to ignore is passed over, not the ones after it."""
        scratch = self.scratch()
        for sig in (signal.SIGTERM, signal.SIGHUP):
            if self.card is not None and self.card.poll() is None:
                break  # the previous case's card did not end: that failure says it all
            with self.subTest(signal=sig.name):
                self.start_card(preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
                self.x.wait_window(TITLE)
                self.x.wait_drawn(scratch)
                self.card.send_signal(sig)
                self.assertEqual(self.wait_exit_after_signal(sig), 0)
                self.assertEqual(self.card_stderr, "")
                self.x.wait_no_window(TITLE)

    def test_a_window_destroyed_from_outside_ends_it_cleanly(self):
        self.start_card()
        window = self.x.wait_window(TITLE)
        self.x.wait_drawn(self.scratch())
        self.x.run("xdotool", "windowclose", window[0])
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.card_stderr, "")

    def test_alt_f4_is_a_close_request(self):
        # No window manager here: the card itself turns Alt+F4 into a close request.
        self.start_card()
        window = self.x.wait_window(TITLE)
        self.x.keys(window[0], "key", "alt+F4")
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.card_stderr, "")

    def test_refused_fullscreen_answered_yes_then_no(self):
        # A 1024 x 768 screen has no 640 x 480 mode: the card asks.
        self.start_card()
        window = self.x.wait_window(TITLE)
        self.x.alt_enter(window[0])
        box = self.x.wait_window("Zarn GL")
        self.x.keys(box[0], "key", "Return")  # Yes: on in a window
        window = self.x.wait_window(TITLE)
        self.assert_card_window(window)
        self.x.wait_no_window("Zarn GL")
        self.x.alt_enter(window[0])
        box = self.x.wait_window("Zarn GL")
        self.x.keys(box[0], "key", "Escape")  # No: the card closes
        error = self.x.wait_window("ERROR")
        self.x.keys(error[0], "key", "Return")
        self.assertEqual(self.wait_exit(), 1)
        self.assertFalse(any(w[1] == TITLE and self.x.viewable(w[0]) for w in self.x.windows()))


class FullscreenTest(CardTest):
    screen = "640x480x24"

    # The other cases run on the larger screen only.
    test_opens_its_window_and_quits_on_escape = None
    test_a_close_request_quits_with_status_zero = None
    test_termination_signals_end_it_with_status_zero = None
    test_a_signal_ignored_at_start_stays_ignored = None
    test_a_window_destroyed_from_outside_ends_it_cleanly = None
    test_alt_f4_is_a_close_request = None
    test_refused_fullscreen_answered_yes_then_no = None

    def test_ten_switches_and_back_then_escape(self):
        self.start_card()
        window = self.x.wait_window(TITLE)
        for switch in range(10):
            self.x.alt_enter(window[0])
            window = self.x.wait_window(TITLE, other_than=window[0])
            self.assert_card_window(window)
            self.assertIsNone(self.card.poll(), "the card ended at switch %d" % (switch + 1))
        self.assertEqual(self.escape(window[0]), 0)
        self.assertEqual(self.card_stderr, "")


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_the_reason_goes_to_stderr(self):
        """The card's own message and reason, and nothing of the libraries
        below it: SDL looks for Wayland too, whose client complains where
        XDG_RUNTIME_DIR is not set; that goes through only when debug output
        is asked for."""
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "HAPPY_BIRTHDAY_DEBUG")}
        runtime_dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, runtime_dir, True)
        message = r"ERROR: Failed To Register The Window Class\.\n  \(.+\)\n"  # the platform's reason
        cases = [
            ("XDG_RUNTIME_DIR set", {"XDG_RUNTIME_DIR": runtime_dir}, "^" + message + "$"),
            ("XDG_RUNTIME_DIR not set", {}, "^" + message + "$"),
            ("XDG_RUNTIME_DIR not set, debug output asked for", {"HAPPY_BIRTHDAY_DEBUG": "1"},
             r"XDG_RUNTIME_DIR.*\n(.*\n)*" + message + "$"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                env = dict(base, **extra)
                card = subprocess.run([CARD], env=env, capture_output=True, text=True, timeout=EXIT_TIMEOUT)
                self.assertEqual(card.returncode, 1)
                self.assertRegex(card.stderr, expected)
                self.assertEqual(card.stdout, "")


if __name__ == "__main__":
    CARD, XPROBE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
