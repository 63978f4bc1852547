"""Runs a test program built for the web (a page, .html) in headless Chromium
and reports as if it had run here: its output (what it wrote to stdout and
stderr, kept by the page in cardLog) and its exit status.

    run_in_browser.py PAGE [ARGS...]

Arguments go to the program through the page's address (?arg=...), read by
the page's Module.arguments. Used as ctest's launcher for the web build's
conformance suite of the window-system layer.
"""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium, page_url  # noqa: E402

TIMEOUT = 240


def main():
    page, args = sys.argv[1], sys.argv[2:]
    query = urllib.parse.urlencode([("arg", a) for a in args])
    with Chromium(800, 600) as browser:
        browser.driver.get(page_url(page) + ("?" + query if query else ""))
        deadline = time.monotonic() + TIMEOUT
        status = None
        while time.monotonic() < deadline:
            status = browser.run("return window.cardExitStatus === undefined ? null : window.cardExitStatus;")
            if status is not None:
                break
            time.sleep(0.2)
        log = browser.run("return window.cardLog || [];")
        for line in log:
            print(line)
        sys.stdout.flush()
        if status is None:
            print(f"run_in_browser: {page} did not end within {TIMEOUT} s", file=sys.stderr)
            return 1
        return int(status) if int(status) >= 0 else 1


if __name__ == "__main__":
    sys.exit(main())
