#!/usr/bin/env python3
"""A short session of the real (optimised) card under valgrind's memcheck.

Usage: valgrind_test.py CARD XPROBE VALGRIND_SUPPRESSIONS

On an Xvfb of 640 x 480 (where fullscreen works): a few page turns by keys,
one by clicks, a tilt and back, one switch to fullscreen and back, Escape.
The card must show the right spread after each step, exit with status 0,
and memcheck must find no error and no definite leak outside the system
libraries named in the suppressions file.

Mesa runs without its worker threads (LP_NUM_THREADS=0): under valgrind
every extra thread only costs time.
"""
import glob
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import run_session  # noqa: E402

ERROR_STATUS = 99  # memcheck's status when it found an error or a definite leak


def plan(s):
    # Frames are slow under valgrind: every turn ends in a way that does not
    # depend on when the card's frames come (Space, or the turn's own end).
    s.turn("key+space")
    s.settle("spread %d after a turn by keys" % s.spread)
    s.turn("key+wait")
    s.settle("spread %d after a turn by keys" % s.spread)
    s.turn("click+space")
    s.settle("spread %d after a turn by a click" % s.spread)
    s.tilt_twice()
    s.switch(screen_has_mode=True)
    s.switch(screen_has_mode=True)
    s.turn("key+space")
    s.settle("spread %d after the switch there and back" % s.spread)


def main():
    if len(sys.argv) != 4:
        print("usage: valgrind_test.py CARD XPROBE VALGRIND_SUPPRESSIONS", file=sys.stderr)
        return 2
    program, xprobe, suppressions = sys.argv[1:]
    logs = tempfile.mkdtemp(prefix="card-valgrind-")
    wrapper = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
               "--errors-for-leak-kinds=definite", "--error-exitcode=%d" % ERROR_STATUS,
               "--suppressions=" + suppressions,
               # Libraries unloaded before the end keep their names in the stacks,
               # so the suppressions still recognise them.
               "--keep-debuginfo=yes", "--num-callers=40",
               # A message box is shown from a forked copy of the card, which
               # ends without returning: its heap still holds whatever the
               # card's other threads (the pictures' decoder) had in hand at
               # the fork, reachable from no stack the copy has. Only the card
               # itself is judged.
               "--child-silent-after-fork=yes",
               "--log-file=" + os.path.join(logs, "memcheck.%p.log")]
    env = {"LP_NUM_THREADS": "0"}

    def log(text):
        print(text, flush=True)

    def memcheck_verdict():
        problems = []
        files = sorted(glob.glob(os.path.join(logs, "memcheck.*.log")))
        texts = [open(path, errors="replace").read() for path in files]
        summaries = 0
        for text in texts:
            for m in re.finditer(r"ERROR SUMMARY: (\d+) errors", text):
                summaries += 1
                if m.group(1) != "0":
                    problems.append("memcheck found %s errors" % m.group(1))
            lost = re.search(r"definitely lost: ([\d,]+) bytes", text)
            if lost and lost.group(1) != "0":
                problems.append("memcheck: %s bytes definitely lost" % lost.group(1))
        if summaries == 0:
            problems.append("memcheck wrote no error summary")
        if problems:
            problems.append("memcheck's log:\n" + "\n".join(texts))
        return problems

    problems = run_session("valgrind session", "640x480x24", program, xprobe, env, plan, log, wrapper=wrapper,
                           picture_timeout=120, steady=6.0, start_timeout=120, exit_timeout=120,
                           extra_verdict=memcheck_verdict)
    for problem in problems:
        print("FAIL " + problem, flush=True)
    if not problems:
        print("ok   valgrind session", flush=True)
    for path in glob.glob(os.path.join(logs, "*")):
        os.remove(path)
    os.rmdir(logs)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
