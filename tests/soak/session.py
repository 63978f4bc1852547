"""A session with the real card: the spread it must show, page turns by keys
and clicks, switches, resizes, minimising, tilts and the verdict at the end.
Shared by the soak test and the valgrind session."""
import time

from x_session import Card, Failure, PrivateX, sanitizer_lines

# How long one step may wait for what the card shows or does before the card
# counts as stuck. Every wait ends as soon as its event comes, so these bound
# only a broken card; a card starved of the CPU by a busy machine is slower
# but never this slow. The session has no budget of its own beyond the sum of
# its steps: a busy machine makes it longer, never failed.
SWITCH_TIMEOUT = 60
PICTURE_TIMEOUT = 60


class Session:
    """One run of the card, with the spread it is expected to show."""

    def __init__(self, card, log, picture_timeout=PICTURE_TIMEOUT, steady=1.0):
        self.card = card
        self.log = log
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

    def press(self, key, until):
        """Holds a key down until the card has surely seen it, then lets it go.

        The card looks at its keys once per frame, so a key that goes down and
        up between two of its frames is never seen. A key is therefore held
        until its effect is on the screen: until(shot) is true (the picture has
        left the old spread, or shows the new one at rest)."""
        self.card.keys("keydown", key)
        try:
            deadline = time.monotonic() + self.picture_timeout
            while not until(self.card.x.screenshot()):
                self.card.check_alive("while %s was held" % key)
                if time.monotonic() > deadline:
                    raise Failure("the card did not react to %s within %d s (turn %d, spread %d)"
                                  % (key, self.picture_timeout, self.turns + 1, self.spread))
                time.sleep(0.02)
        finally:
            self.card.keys("keyup", key)

    def tap(self, key):
        """A key pressed and let go at once, for a press that may go unseen
        without changing the outcome (Space after a turn that may have ended)."""
        self.card.keys("keydown", key, "keyup", key)

    # The second command of these ends the running turn. If the turn has ended
    # by itself before the command arrives (a busy machine), the command would
    # start the next turn, so they are used only for turns to the first or the
    # last spread, where the command then finds no further spread and the
    # outcome is the same either way.
    ENDING_BY_A_SECOND_COMMAND = ("key+key", "click+click", "key+click")

    def turn(self, way, width=640, height=480, click_x=None):
        """One page turn that really happens, by the given way, ended early or
        not, waited for until the new spread is at rest when its picture is
        known (at another window size it is not)."""
        d = self.next_direction()
        key = "Right" if d > 0 else "Left"
        x = width * 3 // 4 if d > 0 else width // 4
        if click_x is not None:
            x = click_x
        y = height // 2
        card = self.card
        target = self.spread + d
        if way in self.ENDING_BY_A_SECOND_COMMAND and target not in (0, 4):
            way = "key+space" if way.startswith("key") else "click+space"
        seen = (width, height) == (640, 480)
        old = self.pictures.get(self.spread) if seen else None
        new = self.pictures.get(target) if seen else None
        if (way.startswith("key") or way == "click+click") and old is None:
            raise ValueError("a turn by %s needs the picture of the spread it leaves" % way)
        started = lambda shot: shot != old  # noqa: E731
        if way == "key+space":
            self.press(key, started)
            if new is not None:
                self.press("space", lambda shot: shot == new)
            else:
                self.tap("space")
        elif way == "click+space":
            card.click(x, y)
            if new is not None:
                self.press("space", lambda shot: shot == new)
            else:
                self.tap("space")
        elif way == "key+key":
            self.press(key, started)
            if new is not None:
                self.press(key, lambda shot: shot == new)
            else:
                self.tap(key)
        elif way == "click+click":
            card.click(x, y)
            self.wait_screen(started, "the turn after a click")
            card.click(x, y)
        elif way == "key+click":
            self.press(key, started)
            card.click(x, y)
        elif way == "key+wait":
            # The turn runs its whole second.
            self.press(key, started)
        elif way == "click+wait":
            card.click(x, y)
        else:
            raise ValueError(way)
        if new is not None and way not in ("key+space", "click+space", "key+key"):
            # (the others held their last key until the screen showed it)
            card.wait_picture(new, self.picture_timeout, "spread %d at rest after a turn by %s" % (target, way))
        self.spread = target
        self.turns += 1

    def wait_screen(self, condition, what):
        deadline = time.monotonic() + self.picture_timeout
        while not condition(self.card.x.screenshot()):
            self.card.check_alive("while waiting for %s" % what)
            if time.monotonic() > deadline:
                raise Failure("the screen never showed %s within %d s" % (what, self.picture_timeout))
            time.sleep(0.02)

    # A turn by a click in place of a key, for the turn after a refused Right.
    BY_KEY = {"click+space": "key+space", "click+click": "key+key", "click+wait": "key+wait"}

    def refused_turn_then(self, way):
        """A turn past the last or first spread, which must change nothing,
        then a turn by the given way. At the last spread Right is held down
        through the whole next turn: once that turn shows, the card has seen
        Right as well, so the check does not depend on how long a press lasts.
        That next turn is by a key: the card acts on keys at its next frame,
        Right before Left whatever their order, but on a click the moment it
        reads it, so a click read together with Right (a card starved of the
        CPU reads both in one go) would turn back and Right then forward
        again. At the first spread a click on the left half, handled the
        moment it comes, asks for the turn back."""
        if self.spread == 4:
            way = self.BY_KEY.get(way, way)
            self.card.keys("keydown", "Right")
            try:
                self.turn(way)
            finally:
                self.card.keys("keyup", "Right")
        else:
            if self.spread == 0:
                self.card.click(160, 240)
            self.turn(way)

    WAYS = ("key+space", "click+space", "key+key", "click+click", "key+click")

    def turns_block(self, count):
        for i in range(count):
            way = "key+wait" if (self.turns % 37) == 36 else self.WAYS[self.turns % len(self.WAYS)]
            if i % 7 == 6:
                self.refused_turn_then(way)
            else:
                self.turn(way)
            if self.spread not in self.pictures:
                # Learnt at once, so that later turns can watch for it.
                self.settle("spread %d, first seen after %d turns" % (self.spread, self.turns))
        self.card.check_alive("after %d turns" % self.turns)
        self.settle("spread %d after %d turns" % (self.spread, self.turns))

    def refusals_while_starved(self):
        """Refused turns at both ends, followed by turns of the ways a click
        could upset, with the card stopped while their input is sent and let
        go on when the session waits on it (Card.starved): what a card starved
        of the CPU on a busy machine does, reading input that came apart in
        one go."""
        self.card.starved = True
        try:
            for end, ways in ((4, ("click+space", "click+click", "click+wait", "key+space")),
                              (0, ("click+space", "key+key"))):
                for way in ways:
                    while self.spread != end:
                        self.direction = 2 if end > self.spread else -2
                        self.turn("key+space")
                    self.refused_turn_then(way)
                    self.settle("spread %d after a refused turn and one by %s, starved" % (self.spread, way))
        finally:
            self.card.starved = False
            self.card.resume()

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
        clicked to turn forward, a wider one to turn backward. The card handles
        the resize, the click and the resize back in the order they come, so
        the window goes back to 640 x 480 at once and the turned spread is
        looked for there."""
        want = 2 if width < 640 else -2
        while self.spread + want not in (0, 2, 4):
            self.direction = -want
            self.turn("key+space")
        self.direction = want
        x = self.card.x
        x.xdotool("windowsize", "--sync", self.card.window, str(width), str(height))
        self.card.check_alive("after resizing to %dx%d" % (width, height))
        self.turn("click+wait", width, height, click_x=(width // 2 + 320) // 2)
        x.xdotool("windowsize", "--sync", self.card.window, "640", "480")
        self.settle("spread %d after a turn at %dx%d" % (self.spread, width, height))

    def minimise_and_restore(self):
        """While minimised the card keeps running (a turn is taken by a key)
        but draws nothing; the restore brings the drawing back, with the turned
        spread. A minimised window has no size to click into, so the turn is
        asked for by its arrow key, held down until the restored card shows it:
        the card handles the minimise, the key, and the restore in the order
        they come, and however starved it is, it sees the key."""
        x = self.card.x
        before = self.pictures[self.spread]
        d = self.next_direction()
        key = "Right" if d > 0 else "Left"
        x.run("xprop", "-id", self.card.window, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
              "_NET_WM_STATE_HIDDEN")
        self.card.keys("keydown", key)
        try:
            # A card that drew while minimised would show the turn within its
            # second; a card that draws nothing keeps the old picture however
            # long this looks.
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                self.card.check_alive("while minimised")
                if x.screenshot() != before:
                    raise Failure("the card drew while minimised (the picture changed to the turned spread)")
                time.sleep(0.1)
            x.run("xprop", "-id", self.card.window, "-remove", "_NET_WM_STATE")
            self.wait_screen(lambda shot: shot != before, "the turn taken while minimised, after the restore")
        finally:
            self.card.keys("keyup", key)
        self.spread += d
        self.turns += 1
        self.settle("spread %d after the restore" % self.spread)

    def escape(self, timeout):
        # Escape acts while it is down; it is let go once the card has gone.
        self.card.keys("keydown", "Escape")
        try:
            return self.card.wait_exit(timeout)
        finally:
            self.card.x.run("xdotool", "keyup", "Escape", check=False)


def run_session(name, screen, program, xprobe, env, plan, log, wrapper=(), picture_timeout=PICTURE_TIMEOUT,
                steady=1.0, start_timeout=120, exit_timeout=60, extra_verdict=None):
    """Runs one session; returns a list of failure messages (empty when it passed).

    The card passes when the plan runs through, Escape ends it with status 0,
    and it wrote nothing to stdout or stderr (where a sanitizer reports).
    extra_verdict(), when given, adds failures of its own after the exit."""
    started = time.monotonic()
    x = PrivateX(screen, xprobe)
    card = None
    problems = []
    try:
        card = Card(x, program, env=env, wrapper=wrapper, log=log)
        card.wait_card_window(start_timeout)
        s = Session(card, log, picture_timeout=picture_timeout, steady=steady)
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
