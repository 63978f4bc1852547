"""A private X server and the real card on it, driven from outside.

PrivateX starts Xvfb on a display number the server picks itself
(-displayfd), so parallel tests never collide, and kills it at the end.
Card runs the happy-birthday program there (optionally under a wrapper such
as valgrind), types and clicks into it with xdotool, reads the screen with
xprobe, and collects its exit status and everything it wrote.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xvfb  # noqa: E402

TITLE = "Happy Birthday!"
QUESTION = "Zarn GL"  # caption of the fullscreen-mode question


class Failure(Exception):
    """The session went wrong in a way that ends it."""


class PrivateX(xvfb.Xvfb):
    """The shared private X server, failing a session with Failure. Screenshots
    go through xprobe, which reads the screen far faster than a general tool."""

    def __init__(self, screen, xprobe):
        super().__init__(screen)
        self.xprobe = xprobe

    def run(self, *args, check=True, timeout=30):
        try:
            return super().run(*args, check=check, timeout=timeout)
        except xvfb.XvfbError as error:
            raise Failure(str(error))

    def xdotool(self, *args):
        self.run("xdotool", *args)

    def windows(self):
        """(id, name, width, height, x, y) of every top-level window."""
        return [(w[0], w[1]) + tuple(w[3:]) for w in super().windows()]

    def screenshot(self, width=640, height=480):
        """The top-left width x height pixels of the screen, as raw RGB bytes."""
        shot = subprocess.run([self.xprobe, "rgb", str(width), str(height)], env=self.env, capture_output=True,
                              timeout=60)
        if shot.returncode != 0 or len(shot.stdout) != width * height * 3:
            raise Failure("cannot read the screen: %s" % shot.stderr.decode(errors="replace").strip())
        return shot.stdout


class Card:
    """The card's process on a PrivateX, and what the session knows of it."""

    def __init__(self, x, program, env=None, wrapper=(), log=print):
        self.x = x
        self.log = log
        self.window = None
        # While true, the card is stopped (SIGSTOP) when input is sent and let
        # go on (SIGCONT) only when the session next waits on it, so it reads
        # all the input sent meanwhile in one go, as a card starved of the CPU
        # on a busy machine does.
        self.starved = False
        self.stopped = False
        self.stdout = tempfile.TemporaryFile()
        self.stderr = tempfile.TemporaryFile()
        run_env = dict(x.env)
        run_env.update(env or {})
        self.process = subprocess.Popen(list(wrapper) + [program], env=run_env, stdout=self.stdout,
                                        stderr=self.stderr, stdin=subprocess.DEVNULL, start_new_session=True)

    # -- state of the process -------------------------------------------------
    def alive(self):
        return self.process.poll() is None

    def check_alive(self, what):
        self.resume()
        if not self.alive():
            raise Failure("the card ended (status %s) %s" % (self.process.returncode, what))

    def wait_exit(self, timeout):
        self.resume()
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the card did not end within %d s" % timeout)

    def kill(self):
        """Ends the card and anything it started, if still there."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    def output(self):
        """(stdout, stderr) as text."""
        self.stdout.seek(0)
        self.stderr.seek(0)
        return (self.stdout.read().decode(errors="replace"), self.stderr.read().decode(errors="replace"))

    # -- windows ----------------------------------------------------------------
    def wait_window(self, name, timeout, other_than=None):
        """Waits for a viewable top-level window of that name (other than the given id)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_alive("while waiting for the window %r" % name)
            for w in self.x.windows():
                if w[1] == name and w[0] != other_than and self.x.viewable(w[0]):
                    return w
            time.sleep(0.05)
        raise Failure("no window %r within %d s; windows: %r" % (name, timeout, self.x.windows()))

    def wait_card_window(self, timeout, other_than=None):
        w = self.wait_window(TITLE, timeout, other_than)
        if (w[2], w[3], w[4], w[5]) != (640, 480, 0, 0):
            raise Failure("the card's window is %dx%d+%d+%d, not 640x480+0+0" % w[2:])
        self.window = w[0]
        self.focus()
        return w

    def focus(self):
        """Keyboard focus and pointer on the card's window (there is no window manager)."""
        self.x.xdotool("mousemove", "320", "240")
        self.x.xdotool("windowfocus", "--sync", self.window)

    # -- input ------------------------------------------------------------------
    def send(self, *args):
        if self.starved and not self.stopped and self.alive():
            os.kill(self.process.pid, signal.SIGSTOP)
            self.stopped = True
        self.x.xdotool(*args)

    def resume(self):
        if self.stopped:
            self.stopped = False
            if self.alive():
                os.kill(self.process.pid, signal.SIGCONT)

    def keys(self, *sequence):
        self.send(*sequence)

    def click(self, x, y, button=1):
        self.send("mousemove", str(x), str(y), "click", str(button), "mousemove", "320", "240")

    def alt_enter(self):
        # Enter goes up while Alt is still held: that is the switch.
        self.x.xdotool("keydown", "alt", "keydown", "Return", "keyup", "Return", "keyup", "alt")

    def switch(self, timeout):
        """Alt+Enter; answers Yes when the fullscreen-mode question comes. Returns
        whether the question came."""
        old = self.window
        self.alt_enter()
        asked = False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_alive("during a window/fullscreen switch")
            names = {w[0]: w[1] for w in self.x.windows() if self.x.viewable(w[0])}
            box = [wid for wid, name in names.items() if name == QUESTION]
            if box:
                asked = True
                self.x.xdotool("windowfocus", "--sync", box[0])
                self.x.xdotool("key", "Return")  # Yes: a window instead
                # The box takes the key in its own time; it is asked only once.
                while self.x.viewable(box[0]) and time.monotonic() < deadline:
                    self.check_alive("while the fullscreen-mode question was answered")
                    time.sleep(0.05)
                continue
            fresh = [wid for wid, name in names.items() if name == TITLE and wid != old]
            if fresh:
                self.wait_card_window(max(1, deadline - time.monotonic()), other_than=old)
                return asked
            time.sleep(0.05)
        raise Failure("the switch did not bring a new window within %d s; windows: %r"
                      % (timeout, self.x.windows()))

    # -- the picture ------------------------------------------------------------
    def wait_picture(self, expected, timeout, what):
        """Waits until the top-left 640 x 480 pixels are exactly the expected ones."""
        deadline = time.monotonic() + timeout
        while True:
            self.check_alive("while waiting for %s" % what)
            if self.x.screenshot() == expected:
                return
            if time.monotonic() > deadline:
                raise Failure("the screen never showed %s within %d s" % (what, timeout))
            time.sleep(0.1)

    def wait_steady_picture(self, timeout, unlike=(), what="a picture at rest", steady=1.0):
        """Waits until the screen has stayed the same for steady seconds, differs
        from every picture in unlike and is not all black; returns it."""
        deadline = time.monotonic() + timeout
        candidate, since = None, 0.0
        while True:
            self.check_alive("while waiting for %s" % what)
            shot = self.x.screenshot()
            now = time.monotonic()
            if shot != candidate:
                candidate, since = shot, now
            elif (now - since >= steady and all(shot != other for other in unlike)
                  and shot.count(0) < len(shot)):
                return shot
            if now > deadline:
                raise Failure("the screen never settled on %s within %d s" % (what, timeout))
            time.sleep(0.1)


SANITIZER_MARKS = ("Sanitizer", "runtime error:", "==ERROR", "LeakSanitizer", "AddressSanitizer")


def sanitizer_lines(text):
    return [line for line in text.splitlines() if any(mark in line for mark in SANITIZER_MARKS)]
