#!/usr/bin/env python3
"""Soak test of the real card: a long session under Xvfb, driven with xdotool.

Usage: soak_test.py CARD XPROBE LSAN_SUPPRESSIONS

Two sessions, each on an X server of its own:
  1. a 640 x 480 screen, where fullscreen works: 40 Alt+Enter switches,
     260 page turns by keys and clicks (some of them with the card stopped
     while their input is sent, as a starved card reads it), resizes, a
     minimise and a restore, tilts, Escape;
  2. a 1024 x 768 screen, which has no 640 x 480 mode, so every switch to
     fullscreen asks first and is answered Yes (the card stays a window):
     10 switches, 40 turns, a larger window, a minimise, Escape.
Together: 50 switches, 300 turns. After every switch and at checkpoints the
screen must show exactly the spread the session expects, at rest (the first
pictures of each spread are taken during the session itself), so a lost key,
a wrong click half, a frame drawn while minimised or a window that stays
black fails the test. At the end the card must exit with status 0 and write
nothing: with AddressSanitizer that also means no leak and no error report.
"""
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import run_session  # noqa: E402
from x_session import Failure  # noqa: E402


def plan_mode_screen(s):
    """640 x 480 screen: 40 switches, 260 turns, resizes, minimise, tilts."""
    s.turns_block(2)  # every spread seen once
    s.refusals_while_starved()
    s.tilt_twice()
    s.resized_click(400, 300)
    s.minimise_and_restore()
    for round_ in range(40):
        s.switch(screen_has_mode=True)
        s.turns_block(6)
        if not s.fullscreen and round_ % 10 == 1:
            s.resized_click(320, 240 + round_)
        if not s.fullscreen and round_ % 10 == 5:
            s.tilt_twice()
        if not s.fullscreen and round_ == 21:
            s.minimise_and_restore()
    remaining = 260 - s.turns
    if remaining > 0:
        s.turns_block(remaining)
    if s.fullscreen:
        raise Failure("the plan ends in fullscreen; it should end in a window")


def plan_larger_screen(s):
    """1024 x 768 screen: every switch asks and is answered Yes; 10 switches, 40 turns."""
    s.turns_block(4)
    for _ in range(10):
        s.switch(screen_has_mode=False)
        s.turns_block(3)
    s.resized_click(900, 700)
    s.minimise_and_restore()
    remaining = 40 - s.turns
    if remaining > 0:
        s.turns_block(remaining)


def main():
    if len(sys.argv) != 4:
        print("usage: soak_test.py CARD XPROBE LSAN_SUPPRESSIONS", file=sys.stderr)
        return 2
    program, xprobe, suppressions = sys.argv[1:]
    env = {
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
        "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % suppressions,
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    }

    def log(text):
        print(text, flush=True)

    passed = failed = 0
    for name, screen, plan in (("640x480 screen", "640x480x24", plan_mode_screen),
                               ("1024x768 screen", "1024x768x24", plan_larger_screen)):
        problems = run_session(name, screen, program, xprobe, env, plan, log)
        if problems:
            failed += 1
            for problem in problems:
                print("FAIL " + problem, flush=True)
        else:
            passed += 1
            print("ok   " + name, flush=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
