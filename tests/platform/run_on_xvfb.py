"""Runs a program (a conformance test binary) on an X server of its own.

Used as the test program's launcher by ctest: listing the tests needs no
display, so --gtest_list_tests runs the program directly.
    run_on_xvfb.py PROGRAM [ARGS...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xvfb import Xvfb  # noqa: E402


def main():
    command = sys.argv[1:]
    if any(arg.startswith("--gtest_list_tests") for arg in command):
        return subprocess.call(command)
    server = Xvfb("640x480x24")
    try:
        return subprocess.call(command, env=server.env, timeout=300)
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
