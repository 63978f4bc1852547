#!/usr/bin/env python3
"""The maker page's "Save as video" and "Save as animated picture", measured
in headless Chromium: the time from the press to the file saved, and its size,
for the built-in card (the shipped pictures) and for a card of six
12-megapixel JPEG photos (maker_bench.py's), each the best of --runs, against
bookshot --animate making the same built-in card's MP4 and GIF on the command
line in the same run, as a ratio; and the longest time the page drew no
animation frame while it made a file (how long it stopped answering at most),
against the whole time.

    maker_video_bench.py MAKER BOOKSHOT [--runs N] [--skip-photos]

MAKER the web build's bin/happy-birthday-maker.html, BOOKSHOT the release
build's (with the shipped pictures). Needs Pillow (python3-pil) for the photos.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, HERE)
from browser import Chromium, page_url  # noqa: E402
import maker_bench  # noqa: E402

PICTURES = os.path.realpath(os.path.join(HERE, "..", "..", "resources", "pictures"))

# Run before the page's own scripts: the blobs the page makes, the file its
# download link names, and the time of every animation frame.
WATCH = """
window.benchBlobs = {};
var make = URL.createObjectURL;
URL.createObjectURL = function (object) { var url = make.call(URL, object); window.benchBlobs[url] = object; return url; };
window.benchSaved = null;
var click = HTMLAnchorElement.prototype.click;
HTMLAnchorElement.prototype.click = function () {
  if (/^happy-birthday[.](mp4|gif)$/.test(this.download)) window.benchSaved = this.href;
  return click.call(this);
};
var frames = window.benchFrames = [];
(function frame() { frames.push(performance.now()); requestAnimationFrame(frame); })();
"""

# Presses the button; answers when the file is saved: [ms from the press,
# bytes, the longest gap between animation frames in that time, ms].
MAKE = """
var button = arguments[0], done = arguments[arguments.length - 1];
window.benchSaved = null;
var started = performance.now(), from = window.benchFrames.length;
document.getElementById(button).click();
(function wait() {
  if (!window.benchSaved) { setTimeout(wait, 5); return; }
  var ended = performance.now(), times = window.benchFrames.slice(from), gap = 0, last = started;
  times.forEach(function (t) { gap = Math.max(gap, t - last); last = t; });
  gap = Math.max(gap, ended - last);
  done([ended - started, window.benchBlobs[window.benchSaved].size, gap]);
})();
"""


def measure(maker, files, runs):
    """{kind: (best seconds, bytes, the longest gap of that run in seconds)} for the MP4 and the GIF."""
    browser = Chromium(1000, 900)
    try:
        browser.driver.set_script_timeout(600)
        browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        browser.driver.get(page_url(maker))
        deadline = time.monotonic() + 600
        while not browser.run("return document.getElementById('status').textContent;"):
            if time.monotonic() > deadline:
                raise RuntimeError("the maker did not start")
            time.sleep(0.05)
        browser.driver.find_element("id", "several").send_keys("\n".join(files))
        while browser.run("return document.getElementById('video').disabled;"):
            if time.monotonic() > deadline:
                raise RuntimeError("the card was not ready within 10 minutes")
            time.sleep(0.05)
        best = {}
        for _ in range(runs):
            for kind, button in (("mp4", "video"), ("gif", "video-gif")):
                ms, size, gap = browser.run_async(MAKE, button)
                if kind not in best or ms / 1000 < best[kind][0]:
                    best[kind] = (ms / 1000, size, gap / 1000)
        return best
    finally:
        browser.close()


def command_line(bookshot, work, runs):
    best = {}
    for _ in range(runs):
        for kind in ("mp4", "gif"):
            path = os.path.join(work, "card." + kind)
            started = time.monotonic()
            subprocess.run([bookshot, "--animate", path], check=True, timeout=600)
            seconds = time.monotonic() - started
            if kind not in best or seconds < best[kind][0]:
                best[kind] = (seconds, os.path.getsize(path))
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("maker")
    parser.add_argument("bookshot")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--skip-photos", action="store_true", help="leave out the six 12-megapixel photos")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="card-maker-video-bench-")
    try:
        shipped = sorted(glob.glob(os.path.join(PICTURES, "*.png")))
        page = measure(os.path.realpath(args.maker), shipped, args.runs)
        line = command_line(os.path.realpath(args.bookshot), work, args.runs)
        print("the built-in card, best of %d (headless Chromium against bookshot --animate):" % args.runs)
        for kind in ("mp4", "gif"):
            seconds, size, gap = page[kind]
            print("  %s: the maker %.2f s, %d bytes (longest without a frame %.2f s); bookshot %.2f s, %d bytes; "
                  "the maker %.1f x bookshot's time" % (kind.upper(), seconds, size, gap, line[kind][0],
                                                         line[kind][1], seconds / line[kind][0]))
        if not args.skip_photos:
            photos = maker_bench.photos(os.path.join(work, "12mp"), 4000, 3000)
            page = measure(os.path.realpath(args.maker), photos, args.runs)
            print("six 12-megapixel JPEG photos, best of %d (headless Chromium):" % args.runs)
            for kind in ("mp4", "gif"):
                seconds, size, gap = page[kind]
                print("  %s: %.2f s, %d bytes (longest without a frame %.2f s)" % (kind.upper(), seconds, size, gap))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
