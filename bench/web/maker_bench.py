#!/usr/bin/env python3
"""The maker page, measured: its size, whole and gzipped; the time from
choosing six 12-megapixel JPEG photos (a 4:3 border and five portrait pages
stored sideways with their EXIF orientation, as phones store them) to the card
ready to download, in headless Chromium, against cardpictures converting the
same folder, as a ratio, both measured in one run, alternately; and the peak
WebAssembly memory of the page while it converts six 48-megapixel photos
(a memory only grows, so its size after the last photo is its peak; the
benchmark notes each WebAssembly memory the page instantiates and the memory
its converter's worker reports with each answer, through a script DevTools
runs before the page's own, and adds the page's largest to the worker's), with
the longest time the page's own thread drew no animation frame while a photo
converted (the progress line saying so) and in all, against the whole time;
and the same longest time without a frame for the same page converting the
same photos on its own thread, as it does in a browser that cannot make its
worker (window.Worker taken away before the page's scripts run).

    maker_bench.py MAKER CARDPICTURES [--runs N] [--skip-48] [--skip-no-worker]

Goals: ready within 10 s in headless Chromium; at most 512 MiB of
WebAssembly memory for six 48-megapixel photos.
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
from browser import Chromium, page_url  # noqa: E402


def photos(folder, width, height):
    """border.jpg (width x height) and page1.jpg ... page5.jpg (the same photo
    held upright: stored width x height, EXIF orientation 6), with detail
    enough to cost what a real photo costs to decode."""
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    noise = Image.effect_noise((width, height), 40)
    ramp = Image.linear_gradient("L").resize((width, height))
    picture = Image.merge("RGB", (noise, ramp, Image.blend(noise, ramp, 0.5)))
    picture.save(os.path.join(folder, "border.jpg"), quality=90)
    exif = Image.Exif()
    exif[0x0112] = 6
    for page in range(1, 6):
        picture.save(os.path.join(folder, "page%d.jpg" % page), quality=90, exif=exif.tobytes())
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


# Run before the page's own scripts: keeps every memory a WebAssembly module
# of the page exports (the maker's program; the preview's card has its own page).
NOTE_MEMORIES = """
(function () {
  var memories = window.benchMemories = [];
  function keep(result) {
    var exports = (result.instance || result).exports;
    for (var name in exports) if (exports[name] instanceof WebAssembly.Memory) memories.push(exports[name]);
    return result;
  }
  var instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function () { return instantiate.apply(this, arguments).then(keep); };
  var worker = window.benchWorkerMemory = {largest: 0};
  var PageWorker = window.Worker;
  if (PageWorker) {
    window.Worker = function (url, options) {
      var made = new PageWorker(url, options);
      made.addEventListener("message", function (event) {
        if (event.data && typeof event.data.memory === "number") {
          worker.largest = Math.max(worker.largest, event.data.memory);
        }
      });
      return made;
    };
  }
  var frames = window.benchFrames = [];
  (function frame() {
    var progress = document.getElementById('progress');
    frames.push([performance.now(), progress ? progress.textContent : '']);
    requestAnimationFrame(frame);
  })();
})();
"""


def open_maker(maker, worker=True):
    """The maker in a fresh headless Chromium; worker=False: in a browser that
    cannot make a Web Worker, so that the page converts on its own thread."""
    browser = Chromium(1000, 900)
    browser.cdp("Page.addScriptToEvaluateOnNewDocument",
                {"source": NOTE_MEMORIES if worker else "delete window.Worker;\n" + NOTE_MEMORIES})
    browser.driver.get(page_url(maker))
    deadline = time.monotonic() + 60
    while not browser.run("return document.getElementById('status').textContent;"):
        if time.monotonic() > deadline:
            raise RuntimeError("the maker did not start")
        time.sleep(0.05)
    return browser


def time_to_ready(maker, files):
    """Seconds from choosing the files to the card ready to download."""
    browser = open_maker(maker)
    try:
        started = time.monotonic()
        browser.driver.find_element("id", "several").send_keys("\n".join(files))
        while True:
            done = browser.run("return !document.getElementById('download').disabled && "
                               "document.getElementById('progress').textContent === '';")
            if done:
                return time.monotonic() - started, browser.run("return document.getElementById('status').textContent;")
            if time.monotonic() - started > 600:
                raise RuntimeError("the card was not ready within 10 minutes")
            time.sleep(0.02)
    finally:
        browser.close()


def peak_memory(maker, files, worker=True):
    """(bytes of the page's and its worker's largest WebAssembly memories after
    converting the files, seconds, the longest gap between animation frames
    meanwhile in ms, the longest while a photo converted, the time from
    choosing to ready as the page saw it in ms)."""
    browser = open_maker(maker, worker)
    try:
        converter = browser.run("return document.body.getAttribute('data-converter');")
        if converter != ("worker" if worker else "page"):
            raise RuntimeError("the page converts in the %s, not where it was asked to" % converter)
        since = browser.run("return performance.now();")
        started = time.monotonic()
        browser.driver.find_element("id", "several").send_keys("\n".join(files))
        while not browser.run("return document.getElementById('progress').textContent === '' && "
                              "!document.getElementById('download').disabled;"):
            if time.monotonic() - started > 900:
                raise RuntimeError("the card was not ready within 15 minutes: " +
                                   browser.run("return document.body.innerText;"))
            time.sleep(0.1)
        seconds = time.monotonic() - started
        sizes = browser.run("return window.benchMemories.map(function (m) { return m.buffer.byteLength; });")
        if not sizes:
            raise RuntimeError("no WebAssembly memory was seen")
        worker = browser.run("return window.benchWorkerMemory.largest;")
        frames = [f for f in browser.run("return window.benchFrames;") if f[0] >= since]
        gaps = [(b[0] - a[0], a[1].startswith("Getting ")) for a, b in zip(frames, frames[1:])]
        converting = max([gap for gap, busy in gaps if busy] or [0])
        return max(sizes), worker, seconds, max(gap for gap, _ in gaps), converting, frames[-1][0] - since
    finally:
        browser.close()


def time_cardpictures(cardpictures, folder, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    started = time.monotonic()
    subprocess.run([cardpictures, folder, out], check=True, stdout=subprocess.DEVNULL, timeout=600)
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("maker")
    parser.add_argument("cardpictures")
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--skip-48", action="store_true", help="leave out the 48-megapixel memory figure")
    parser.add_argument("--skip-no-worker", action="store_true",
                        help="leave out the 48-megapixel photos converted on the page's own thread")
    args = parser.parse_args()

    with open(args.maker, "rb") as f:
        page = f.read()
    print("size of %s: %d bytes (%.2f MiB), gzipped %d bytes" % (
        args.maker, len(page), len(page) / 2**20, len(gzip.compress(page, 9))))

    work = tempfile.mkdtemp(prefix="card-maker-bench-")
    try:
        files = photos(os.path.join(work, "12mp"), 4000, 3000)
        maker_times, tool_times = [], []
        status = ""
        for _ in range(args.runs):
            seconds, status = time_to_ready(args.maker, files)
            maker_times.append(seconds)
            tool_times.append(time_cardpictures(args.cardpictures, os.path.join(work, "12mp"),
                                                os.path.join(work, "out")))
        best_maker, best_tool = min(maker_times), min(tool_times)
        print("six 12-megapixel JPEG photos, chosen together, to the card ready to download (headless Chromium):")
        print("  maker %.2f s, cardpictures %.2f s on the same photos: %.2f x (goal: maker at most 10 s: %s)" % (
            best_maker, best_tool, best_maker / best_tool, "met" if best_maker <= 10 else "MISSED"))
        print("  maker runs: " + " ".join("%.2f" % t for t in maker_times) +
              "; cardpictures runs: " + " ".join("%.2f" % t for t in tool_times))
        print("  the page said: %s" % status.replace("\n", " / "))
        shutil.rmtree(os.path.join(work, "12mp"))
        if not args.skip_48:
            files = photos(os.path.join(work, "48mp"), 8000, 6000)
            page_peak, worker_peak, seconds, gap, converting, span = peak_memory(args.maker, files)
            peak = page_peak + worker_peak
            print("six 48-megapixel JPEG photos: peak WebAssembly memory %.0f MiB (the page's %.0f MiB and its "
                  "converter's %.0f MiB; goal at most 512 MiB: %s), ready in %.1f s" % (
                      peak / 2**20, page_peak / 2**20, worker_peak / 2**20,
                      "met" if peak <= 512 * 2**20 else "MISSED", seconds))
            print("  the page's thread drew no frame for at most %.0f ms while a photo converted, %.0f ms in all "
                  "(the preview's start included) of those %.0f ms (%.2f of the time)" % (
                      converting, gap, span, gap / span))
            if not args.skip_no_worker:
                page_peak, _, seconds, gap, alone, span = peak_memory(args.maker, files, worker=False)
                print("  the same photos converted on the page's own thread (no worker): no frame for at most %.0f ms "
                      "while a photo converted (%.0f ms in all), against %.0f ms with its worker: %.1f x; "
                      "ready in %.1f s, peak WebAssembly memory %.0f MiB" % (
                          alone, gap, converting, alone / max(converting, 1), seconds, page_peak / 2**20))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
