"""Runs a Windows test program under Wine on an X server of its own.

ctest's launcher for the conformance suite of the native Win32 backend: an
Xvfb and a Wine prefix (a copy of the build's) for each run, so every test
starts on a clean desktop. Listing the tests needs no display: the build's
own prefix runs that.
    run_under_wine.py PREFIX PROGRAM [ARGS...]
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "windows"))
from wine_session import WineSession  # noqa: E402
from xvfb import Xvfb  # noqa: E402


def main():
    prefix, command = sys.argv[1], sys.argv[2:]
    if any(arg.startswith("--gtest_list_tests") for arg in command):
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        return subprocess.call(["wine", *command], env=env, stdin=subprocess.DEVNULL)
    server = Xvfb("640x480x24")
    try:
        wine = WineSession(prefix, server.env)
        try:
            return subprocess.call(["wine", *command], env=wine.env, stdin=subprocess.DEVNULL, timeout=300)
        finally:
            wine.stop()
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
