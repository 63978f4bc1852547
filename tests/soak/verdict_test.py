#!/usr/bin/env python3
"""The soak's verdict fails a card that goes wrong.

Usage: verdict_test.py CARD XPROBE PRELOAD_LIB LSAN_SUPPRESSIONS sanitized|plain

Short sessions (a turn, a switch, Escape) of the real card, once healthy and
then with one fault each: a planted leak (sanitized builds: LeakSanitizer
must report it), a line on stderr, exit status 3, a crash in the middle of
the session, a card that stops answering. The healthy session must pass and
every faulty one must fail for its own reason, so a soak that passes means
what it says.
"""
import os
import signal
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import run_session  # noqa: E402


def short_plan(s):
    s.turn("key+space")
    s.settle("spread %d after a turn" % s.spread)
    s.switch(screen_has_mode=True)


def crash_plan(s):
    short_plan(s)
    os.kill(s.card.process.pid, signal.SIGSEGV)
    s.turn("click+space")
    s.settle("spread %d after a turn" % s.spread)


def hang_plan(s):
    short_plan(s)
    os.kill(s.card.process.pid, signal.SIGSTOP)


def main():
    if len(sys.argv) != 6 or sys.argv[5] not in ("sanitized", "plain"):
        print("usage: verdict_test.py CARD XPROBE PRELOAD_LIB LSAN_SUPPRESSIONS sanitized|plain", file=sys.stderr)
        return 2
    program, xprobe, preload, suppressions, kind = sys.argv[1:]
    base_env = {
        "LD_PRELOAD": preload,
        # The preload comes before the sanitizer runtime in the library list.
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0",
        "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % suppressions,
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    }

    def quiet(text):
        pass

    # (name, planted fault, plan, exit timeout, text the failure must contain; None: must pass)
    cases = [
        ("healthy card", None, short_plan, 60, None),
        ("line on stderr", "noise", short_plan, 60, "unexpected output on stderr"),
        ("exit status 3", "status", short_plan, 60, "exit status 3 after Escape"),
        ("crash during the session", None, crash_plan, 60, "the card ended"),
        ("card stops answering", None, hang_plan, 10, "did not end within"),
    ]
    if kind == "sanitized":
        cases.insert(1, ("planted leak", "leak", short_plan, 60, "LeakSanitizer"))

    passed = failed = 0
    for name, fault, plan, exit_timeout, expected in cases:
        env = dict(base_env)
        if fault:
            env["SOAK_PLANT"] = fault
        problems = run_session(name, "640x480x24", program, xprobe, env, plan, quiet, exit_timeout=exit_timeout)
        text = "\n".join(problems)
        if expected is None:
            ok = not problems
            why = "the healthy card failed:\n" + text
        else:
            ok = expected in text
            why = ("the verdict passed a card with this fault" if not problems
                   else "the verdict failed for another reason than %r:\n%s" % (expected, text))
        if ok:
            passed += 1
            print("ok   " + name, flush=True)
        else:
            failed += 1
            print("FAIL %s: %s" % (name, why), flush=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
