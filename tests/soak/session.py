"""A session with the real card: the spread it must show, page turns by keys
and clicks, switches, resizes, minimising, tilts and the verdict at the end.
Shared by the soak test and the valgrind session."""
import time

from x_session import Card, Failure, PrivateX, sanitizer_lines

SWITCH_TIMEOUT = 30
PICTURE_TIMEOUT = 15


class Session:
    """One run of the card, with the spread it is expected to show."""

    def __init__(self, card, log, hold=0.15, picture_timeout=PICTURE_TIMEOUT, steady=1.0):
        self.card = card
        self.log = log
        self.hold = hold  # how long a key stays down: longer than one frame of the card
        self.picture_timeout = picture_timeout
        self.steady = steady  # how long a picture must stay to count as at rest
        self.spread = 0
        self.direction = 2
        self.turns = 0
        self.switches = 0
        self.fullscreen = False
        self.pictures = {}  # spread -> the picture of that spread at rest, untilted, 640 x 480

    # -- pictures ---------------------------------------------------------------
    def settle(self, what):
        """The expected spread at rest on the screen; its picture is learnt the first time."""
        if self.spread in self.pictures:
            self.card.wait_picture(self.pictures[self.spread], self.picture_timeout, what)
        else:
            others = list(self.pictures.values())
            self.pictures[self.spread] = self.card.wait_steady_picture(
                self.picture_timeout, unlike=others, what="%s (first view of spread %d)" % (what, self.spread),
                steady=self.steady)

    # -- turns ------------------------------------------------------------------
    def next_direction(self):
        if self.spread + self.direction not in (0, 2, 4):
            self.direction = -self.direction
        return self.direction

    def press(self, key, until=None, blind=False):
        """Holds a key down until the card has surely seen it, then lets it go.

        The card looks at its keys once per frame, so a key that goes down and
        up between two of its frames is never seen. A key is therefore held
        until its effect is on the screen: until(shot) is true (the picture has
        left the old spread, or shows the new one at rest). Without a picture
        to wait for (blind, or a spread not seen yet) it is held for self.hold."""
        self.card.keys("keydown", key)
        try:
            if until is None or blind:
                # Nothing to watch: long enough for a card starved of the CPU
                # by other tests (holding an arrow key longer does nothing more).
                time.sleep(max(self.hold, 0.5) if blind else self.hold)
                return
            deadline = time.monotonic() + self.picture_timeout
            while not until(self.card.x.screenshot()):
                self.card.check_alive("while %s was held" % key)
                if time.monotonic() > deadline:
                    raise Failure("the card did not react to %s within %d s (turn %d, spread %d)"
                                  % (key, self.picture_timeout, self.turns + 1, self.spread))
                time.sleep(0.02)
        finally:
            self.card.keys("keyup", key)

    def turn(self, way, width=640, height=480, blind=False, click_x=None):
        """One page turn that really happens, by the given way, ended early or not.
        blind: the screen shows nothing of it (the card is minimised)."""
        d = self.next_direction()
        key = "Right" if d > 0 else "Left"
        x = width * 3 // 4 if d > 0 else width // 4
        if click_x is not None:
            x = click_x
        y = height // 2
        card = self.card
        old = self.pictures.get(self.spread) if (width, height) == (640, 480) else None
        new = self.pictures.get(self.spread + d) if (width, height) == (640, 480) else None
        started = (lambda shot: shot != old) if old is not None else None
        at_rest = (lambda shot: shot == new) if new is not None else None
        if way == "key+space":
            self.press(key, started, blind)
            self.press("space", at_rest, blind)
        elif way == "click+space":
            card.click(x, y)
            self.press("space", at_rest, blind)
        elif way == "key+key":
            # A second press in the turn's own direction ends the running turn.
            self.press(key, started, blind)
            self.press(key, at_rest, blind)
        elif way == "click+click":
            card.click(x, y)
            card.keys("sleep", "0.05")
            card.click(x, y)
        elif way == "key+click":
            self.press(key, started, blind)
            card.click(x, y)
        elif way == "key+wait":
            # The turn runs its whole second.
            self.press(key, started, blind)
            card.keys("sleep", "1.2")
        else:
            raise ValueError(way)
        self.spread += d
        self.turns += 1

    def refused_turn(self):
        """A turn past the last or first spread: nothing may change."""
        h = str(self.hold)
        if self.spread == 4:
            self.card.keys("keydown", "Right", "sleep", h, "keyup", "Right", "sleep", "0.03")
        elif self.spread == 0:
            self.card.click(160, 240)

    WAYS = ("key+space", "click+space", "key+key", "click+click", "key+click")

    def turns_block(self, count):
        for i in range(count):
            way = "key+wait" if (self.turns % 37) == 36 else self.WAYS[self.turns % len(self.WAYS)]
            self.turn(way)
            if self.spread not in self.pictures:
                # Learnt at once, so that later turns can watch for it.
                self.settle("spread %d, first seen after %d turns" % (self.spread, self.turns))
            if i % 7 == 6:
                self.refused_turn()
        self.card.check_alive("after %d turns" % self.turns)
        self.settle("spread %d after %d turns" % (self.spread, self.turns))

    # -- the window -------------------------------------------------------------
    def switch(self, screen_has_mode):
        asked = self.card.switch(SWITCH_TIMEOUT)
        self.switches += 1
        if screen_has_mode:
            if asked:
                raise Failure("switch %d asked about the fullscreen mode on a 640x480 screen" % self.switches)
            self.fullscreen = not self.fullscreen
        elif not asked:
            raise Failure("switch %d to fullscreen did not ask although the screen has no 640x480 mode"
                          % self.switches)
        self.settle("spread %d in the new window of switch %d" % (self.spread, self.switches))

    def tilt_twice(self):
        """A right click tilts the book (the picture changes), a second one brings it back."""
        self.card.click(320, 240, button=3)
        self.card.wait_steady_picture(self.picture_timeout, unlike=[self.pictures[self.spread]], what="the tilted book",
                                     steady=self.steady)
        self.card.click(320, 240, button=3)
        self.settle("spread %d upright again" % self.spread)

    def resized_click(self, width, height):
        """At another window size the click halves follow the new width: the
        click lands between the old half (320) and the new one, so a card that
        kept the old width would turn the other way. A narrower window is
        clicked to turn forward, a wider one to turn backward."""
        want = 2 if width < 640 else -2
        while self.spread + want not in (0, 2, 4):
            self.direction = -want
            self.turn("key+space")
        self.direction = want
        x = self.card.x
        x.xdotool("windowsize", "--sync", self.card.window, str(width), str(height))
        self.card.keys("sleep", "0.3")
        self.card.check_alive("after resizing to %dx%d" % (width, height))
        self.turn("click+space", width, height, click_x=(width // 2 + 320) // 2)
        x.xdotool("windowsize", "--sync", self.card.window, "640", "480")
        self.settle("spread %d after a turn at %dx%d" % (self.spread, width, height))

    def minimise_and_restore(self):
        """While minimised the card keeps running (a turn is taken) but draws nothing;
        the restore brings the drawing back, with the turned spread."""
        x = self.card.x
        before = self.pictures[self.spread]
        x.run("xprop", "-id", self.card.window, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
              "_NET_WM_STATE_HIDDEN")
        self.card.keys("sleep", "0.5")
        self.turn("key+space", blind=True)
        self.card.keys("sleep", "1.0")
        self.card.check_alive("while minimised")
        for _ in range(2):
            if x.screenshot() != before:
                raise Failure("the card drew while minimised (the picture changed to the turned spread)")
            time.sleep(0.3)
        x.run("xprop", "-id", self.card.window, "-remove", "_NET_WM_STATE")
        self.settle("spread %d after the restore" % self.spread)

    def escape(self, timeout):
        # Escape acts while it is down; it is let go once the card has gone.
        self.card.keys("keydown", "Escape")
        try:
            return self.card.wait_exit(timeout)
        finally:
            self.card.x.run("xdotool", "keyup", "Escape", check=False)


def run_session(name, screen, program, env, plan, log, wrapper=(), hold=0.15, picture_timeout=PICTURE_TIMEOUT,
                steady=1.0, start_timeout=60, exit_timeout=60, extra_verdict=None):
    """Runs one session; returns a list of failure messages (empty when it passed).

    The card passes when the plan runs through, Escape ends it with status 0,
    and it wrote nothing to stdout or stderr (where a sanitizer reports).
    extra_verdict(), when given, adds failures of its own after the exit."""
    started = time.monotonic()
    x = PrivateX(screen)
    card = None
    problems = []
    try:
        card = Card(x, program, env=env, wrapper=wrapper, log=log)
        card.wait_card_window(start_timeout)
        s = Session(card, log, hold=hold, picture_timeout=picture_timeout, steady=steady)
        s.settle("the first spread")
        plan(s)
        status = s.escape(exit_timeout)
        out, err = card.output()
        if status != 0:
            problems.append("%s: exit status %d after Escape (expected 0)" % (name, status))
        if sanitizer_lines(err):
            problems.append("%s: sanitizer report:\n%s" % (name, err))
        elif err.strip():
            problems.append("%s: unexpected output on stderr:\n%s" % (name, err))
        if out.strip():
            problems.append("%s: unexpected output on stdout:\n%s" % (name, out))
        if extra_verdict is not None:
            problems.extend("%s: %s" % (name, p) for p in extra_verdict())
        log("%s: %d switches, %d turns, %d pictures, status %d, %.1f s"
            % (name, s.switches, s.turns, len(s.pictures), status, time.monotonic() - started))
    except Failure as failure:
        problems.append("%s: %s" % (name, failure))
        if card is not None:
            card.kill()
            out, err = card.output()
            if err.strip():
                problems.append("%s: the card's stderr:\n%s" % (name, err))
    finally:
        if card is not None:
            card.kill()
        x.stop()
    return problems
