#!/usr/bin/env python3
"""The maker page's "Save as video" and "Save as animated picture" end to
end in a browser (headless
Chromium; WebKitGTK's MiniBrowser or Firefox with --browser), opened from
disk: the shipped pictures dropped on the page, the video made while the
progress line counts up, and the file it saves (happy-birthday.mp4) read by
ffprobe and ffmpeg as the command line's: H.264 constrained baseline, level
3.1 at most, 4:2:0, 640 x 480 at 30 frames a second, the index before the
data, the frames of bookshot --animate card.mp4 at the same times, each
picture checked against bookshot's frame of its moment (and, mid-turn,
nearer to it than to the frames a thirtieth of a second before and after);
then a <video> element of the browser plays it to its end. The animated
picture (happy-birthday.gif) against bookshot --animate card.gif's: a GIF of
640 x 480, the same frames at the same times (its palette is chosen from
slightly other pictures, so the colours of a frame are compared within a
bound), mid-turn bookshot's frame of the moment. And in Chromium, with
maker_test.py's stand-in for a phone's share sheet, "Share the video" and
"Share the picture" hand it the file made, and a refusal is said on the page;
without WebGL the page says it cannot make them.

The file is taken where the page hands it to the browser (the blob its
download link names, noted as the page makes it); in Chromium the download
itself is saved too and must be the same bytes.

Usage: maker_video_test.py MAKER BOOKSHOT [--browser chromium|webkit|firefox] [unittest arguments]
(BOOKSHOT of a Linux build with the shipped pictures).
"""
import argparse
import base64
import glob
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "card"))
from browser import Chromium, page_url, start  # noqa: E402
import maker_test  # noqa: E402
import video_playback_test  # noqa: E402

MAKER = BOOKSHOT = ENGINE = None
PICTURES = os.path.realpath(os.path.join(HERE, "..", "..", "resources", "pictures"))
WIDTH, HEIGHT = 640, 480
YUV_BYTES = WIDTH * HEIGHT * 3 // 2
TIMEOUT = 120

# Notes every blob the page makes and the address the video's download link
# is clicked with, so that the saved file can be read back.
WATCH = """
window.cardBlobs = {};
var make = URL.createObjectURL;
URL.createObjectURL = function (object) { var url = make.call(URL, object); window.cardBlobs[url] = object; return url; };
window.cardSaved = null;
var click = HTMLAnchorElement.prototype.click;
HTMLAnchorElement.prototype.click = function () {
  if (/^happy-birthday[.](mp4|gif)$/.test(this.download)) window.cardSaved = this.href;
  return click.call(this);
};"""

SAVED = """
var done = arguments[arguments.length - 1], blob = window.cardBlobs[window.cardSaved];
if (!blob) { done(null); return; }
var reader = new FileReader();
reader.onload = function () { done(reader.result.split(',')[1]); };
reader.onerror = function () { done(null); };
reader.readAsDataURL(blob);"""


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, timeout=120).stdout


def probe(path):
    """ffprobe's key=value lines of the video stream and the format."""
    lines = run("ffprobe", "-v", "error", "-select_streams", "v", "-show_streams", "-show_format", "-of",
                "default", path).decode().splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


def packets(path):
    """(pts, duration, key) of each packet, in the file's order."""
    text = run("ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts,duration,flags",
               "-of", "csv=p=0", path).decode()
    return [tuple(line.split(",")) for line in text.split()]


def top_boxes(data):
    types, at = [], 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        types.append(data[at + 4:at + 8].decode("latin-1"))
        if size < 8:
            break
        at += size
    return types


def frames(path, wanted):
    """The decoded frames with these numbers, 4:2:0 as ffmpeg gives them, and the count of all."""
    raw = run("ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-")
    return {n: raw[n * YUV_BYTES:(n + 1) * YUV_BYTES] for n in wanted}, len(raw) // YUV_BYTES


def drawn(root, page, turn="none", ms=0):
    """bookshot's frame of a moment, made 4:2:0 by ffmpeg as the video's are."""
    path = os.path.join(root, "frame-%d-%s-%d.png" % (page, turn, ms))
    subprocess.run([BOOKSHOT, "--page", str(page), "--turn", turn, "--ms", str(ms), "--out", path], check=True,
                   timeout=60)
    return run("ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-")


def psnr(a, b):
    if len(a) != len(b) or not a:
        return 0.0
    total = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 99.0 if total == 0 else 10 * math.log10(255.0 * 255.0 * len(a) / total)


def rgb_frames(path, wanted):
    """The decoded frames with these numbers as RGB, one for each of the file's, and the count of all."""
    raw = run("ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
              "-")
    size = WIDTH * HEIGHT * 3
    return {n: raw[n * size:(n + 1) * size] for n in wanted}, len(raw) // size


def rgb_drawn(root, page, turn="none", ms=0):
    path = os.path.join(root, "frame-%d-%s-%d.png" % (page, turn, ms))
    subprocess.run([BOOKSHOT, "--page", str(page), "--turn", turn, "--ms", str(ms), "--out", path], check=True,
                   timeout=60)
    return run("ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-")


def mean_difference(a, b):
    if len(a) != len(b) or not a:
        return 255.0
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)

class MakerPage(unittest.TestCase):
    """The maker in the browser under test, and making a file in it."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="card-maker-video-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.browser = start(ENGINE, 1000, 900)
        self.addCleanup(self.browser.close)
        self.browser.open(page_url(MAKER))
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def text(self, element_id):
        return self.browser.run("return document.getElementById(arguments[0]).textContent;", element_id)

    def disabled(self, element_id):
        return self.browser.run("return document.getElementById(arguments[0]).disabled;", element_id)

    def wait(self, done, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; status %r, video %r" % (
                    what, self.text("status"), self.text("video-progress")))
            time.sleep(0.1)

    def make(self, button, what, name):
        """Drops the shipped pictures, presses the button, follows the progress
        line to its end; the bytes of the file the page saved."""
        self.assertTrue(self.disabled(button), "no card yet: nothing to make")
        download = None
        if ENGINE == "chromium":
            download = os.path.join(self.root, "downloads")
            os.mkdir(download)
            self.browser.cdp("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": download})
        pictures = sorted(glob.glob(os.path.join(PICTURES, "*.png")))
        self.assertEqual(len(pictures), 6)
        self.browser.run(maker_test.DROP, maker_test.dropped_files(pictures))
        self.wait(lambda: not self.disabled("download") and not self.disabled(button), "the card to be ready")
        self.browser.run(WATCH)

        self.browser.run("document.getElementById(arguments[0]).click();", button)
        # The line counts up while the page answers the driver between frames.
        seen = []
        deadline = time.monotonic() + TIMEOUT
        while self.browser.run("return !window.cardSaved;"):
            line = self.text("video-progress")
            self.assertNotIn("could not", line)
            if not seen or seen[-1] != line:
                seen.append(line)
            self.assertLess(time.monotonic(), deadline, "it took too long; its line: %r" % line)
        making = "Making the %s … " % what
        counts = [int(line[len(making):].split()[0]) for line in seen if line.startswith(making)]
        print("%s: the progress line showed %d values" % (ENGINE, len(counts)))
        self.assertGreaterEqual(len(counts), 3, seen)
        self.assertEqual(counts, sorted(counts), "the line only counts up")
        self.assertTrue(all(0 <= c <= 100 for c in counts), counts)
        self.wait(lambda: self.text("video-progress").startswith("The %s is ready: %s, " % (what, name)),
                  "the last words")
        self.assertFalse(self.disabled(button), "it can be made again")

        data = base64.b64decode(self.browser.run_async(SAVED) or "")
        if download:
            path = os.path.join(download, name)
            self.wait(lambda: os.path.exists(path) and not glob.glob(path + ".crdownload"), "the download", 30)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, "the download is the page's file")
        return data


class SaveAsVideo(MakerPage):
    def test_the_video_is_the_command_lines_of_the_same_pictures(self):
        data = self.make("video", "video", "happy-birthday.mp4")
        mine = os.path.join(self.root, "maker.mp4")
        with open(mine, "wb") as f:
            f.write(data)

        theirs = os.path.join(self.root, "bookshot.mp4")
        subprocess.run([BOOKSHOT, "--animate", theirs], check=True, timeout=120)
        with open(theirs, "rb") as f:
            reference = f.read()
        print("%s: the maker's video %d bytes, bookshot's %d; %s" % (
            ENGINE, len(data), len(reference), "the same bytes" if data == reference else "not the same bytes"))

        self.assertEqual(top_boxes(data)[:3], ["ftyp", "moov", "mdat"], "the index before the data")
        got, want = probe(mine), probe(theirs)
        for key in ("codec_name", "profile", "width", "height", "pix_fmt", "r_frame_rate", "level", "nb_frames",
                    "duration"):
            self.assertEqual(got.get(key), want.get(key), key)
        self.assertEqual((got["codec_name"], got["profile"], got["pix_fmt"], got["r_frame_rate"]),
                         ("h264", "Constrained Baseline", "yuv420p", "30/1"))
        self.assertEqual((int(got["width"]), int(got["height"])), (WIDTH, HEIGHT))
        self.assertLessEqual(int(got["level"]), 31)
        # The schedule of five pages: rests on spreads 0 and 2 (1.5 s), a turn
        # of a second before spreads 2 and 4, the last held 3 s.
        self.assertAlmostEqual(float(got["duration"]), 1.5 + 1 + 1.5 + 1 + 3, places=3)
        self.assertEqual([p[:2] for p in packets(mine)], [p[:2] for p in packets(theirs)], "the frames' times")

        # Video frame 0 rests on spread 0, 45 + i shows turn frame i to
        # spread 2, 120 + i to spread 4, 150 on rests on spread 4.
        clock = lambda i: (i * 1000 + 15) // 30
        moments = {0: (0, "none", 0), 60: (2, "forward", clock(15)), 130: (4, "forward", clock(10)),
                   239: (4, "none", 0)}
        decoded, count = frames(mine, moments)
        self.assertEqual(count, 240)
        for number, (page, turn, ms) in moments.items():
            here = psnr(decoded[number], drawn(self.root, page, turn, ms))
            print("%s: frame %d (spread %d, %s, %d ms): %.1f dB from bookshot's" % (ENGINE, number, page, turn, ms, here))
            self.assertGreaterEqual(here, 35.0, "frame %d" % number)
            if turn != "none":
                for other in (clock(number - 45 - 1 if page == 2 else number - 120 - 1),
                              clock(number - 45 + 1 if page == 2 else number - 120 + 1)):
                    off = psnr(decoded[number], drawn(self.root, page, turn, other))
                    self.assertGreater(here, off, "frame %d is nearer to %d ms than to %d ms" % (number, other, ms))

        # A browser's own player plays it to its end (the maker's policy lets
        # no media play in its own page: a page of its own).
        page = os.path.join(self.root, "play.html")
        with open(page, "w") as f:
            f.write("<!doctype html><title>video</title><body></body>\n")
        self.browser.open(page_url(page))
        played = self.browser.run_async(video_playback_test.PLAY, base64.b64encode(data).decode(), [])
        self.assertNotIn("error", played, played.get("error"))
        self.assertTrue(played.get("ended"))
        self.assertAlmostEqual(played["duration"], 8.0, delta=0.05)


    def test_the_animated_picture_is_the_command_lines_of_the_same_pictures(self):
        data = self.make("video-gif", "animated picture", "happy-birthday.gif")
        mine = os.path.join(self.root, "maker.gif")
        with open(mine, "wb") as f:
            f.write(data)
        theirs = os.path.join(self.root, "bookshot.gif")
        subprocess.run([BOOKSHOT, "--animate", theirs], check=True, timeout=120)
        with open(theirs, "rb") as f:
            reference = f.read()
        print("%s: the maker's GIF %d bytes, bookshot's %d" % (ENGINE, len(data), len(reference)))
        self.assertEqual(data[:6], b"GIF89a")
        got, want = probe(mine), probe(theirs)
        self.assertEqual((got["codec_name"], int(got["width"]), int(got["height"])), ("gif", WIDTH, HEIGHT))
        times = [p[:2] for p in packets(mine)]
        self.assertEqual(times, [p[:2] for p in packets(theirs)], "the frames and their times")
        # Every frame as bookshot's, within what another palette and the
        # dithering make of it.
        count = len(times)
        ours, _ = rgb_frames(mine, range(count))
        its, _ = rgb_frames(theirs, range(count))
        worst = max(mean_difference(ours[n], its[n]) for n in range(0, count, 7))
        print("%s: the largest mean difference from bookshot's GIF frames: %.2f" % (ENGINE, worst))
        self.assertLess(worst, 3.0)
        # The frame shown 2 s in (turn frame 15 to spread 2, 500 ms) is
        # bookshot's frame of that moment, as near to it as bookshot's own GIF
        # frame is (the dithering's cost), nearer than to 467 or 533 ms.
        number = [int(pts) for pts, _ in times].index(200)
        frame = ours[number]
        moment = rgb_drawn(self.root, 2, "forward", 500)
        near, own = mean_difference(frame, moment), mean_difference(its[number], moment)
        print("%s: GIF frame %d from bookshot's frame of 500 ms: %.2f (bookshot's GIF: %.2f)" % (
            ENGINE, number, near, own))
        self.assertLess(near, own + 0.5)
        for other in (467, 533):
            self.assertLess(near, mean_difference(frame, rgb_drawn(self.root, 2, "forward", other)), other)

class ShareTheVideo(MakerPage):
    """A browser that can share files (a phone's, as maker_test.py's share
    sheet stands in for it, in Chromium): the file made goes to the sheet."""

    def setUp(self):
        if ENGINE != "chromium":
            self.skipTest("the stand-in share sheet is put in through Chromium's DevTools")
        self.root = tempfile.mkdtemp(prefix="card-maker-video-share-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.browser = Chromium(1000, 900)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": maker_test.SHARE_SHEET})
        self.browser.open(page_url(MAKER))
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def share(self, answer):
        before = self.browser.run("return window.sharedCards.length;")
        self.browser.run("window.shareAnswer = arguments[0];", answer)
        self.browser.run("document.getElementById('video-share').click();")
        self.wait(lambda: self.browser.run("return window.sharedCards.length;") == before + 1, "the share sheet")
        self.wait(lambda: not self.disabled("video-share"), "Share again")
        return self.browser.run("return window.sharedCards[window.sharedCards.length - 1];")

    def test_share_hands_on_the_file_made(self):
        shown = "return !document.getElementById('video-share').hidden;"
        self.assertFalse(self.browser.run(shown), "nothing to share yet")
        data = self.make("video", "video", "happy-birthday.mp4")
        self.assertTrue(self.browser.run(shown))
        self.assertEqual(self.text("video-share"), "Share the video")
        self.assertTrue(self.text("video-progress").endswith(" Share it, or send the file yourself."))
        sent = self.share("shared")
        self.assertEqual((sent["files"], sent["name"], sent["type"]), (1, "happy-birthday.mp4", "video/mp4"))
        self.assertEqual(base64.b64decode(sent["bytes"]), data)

        # The animated picture next, and a sheet that refuses it.
        self.browser.run("window.cardSaved = null;")
        self.browser.run("document.getElementById('video-gif').click();")
        self.wait(lambda: self.browser.run("return !!window.cardSaved;"), "the animated picture")
        self.assertEqual(self.text("video-share"), "Share the picture")
        sent = self.share("NotAllowedError")
        self.assertEqual((sent["name"], sent["type"]), ("happy-birthday.gif", "image/gif"))
        self.assertEqual(self.text("video-progress"),
                         "It could not be shared. Send happy-birthday.gif yourself; it is in your downloads.")
        # Closing the sheet without sharing says nothing new.
        self.share("AbortError")
        self.assertEqual(self.text("video-progress"),
                         "It could not be shared. Send happy-birthday.gif yourself; it is in your downloads.")

class WithoutWebGL(MakerPage):
    """A browser without WebGL (Chromium's turned off): the page says why it
    cannot make the file, and stays as it was."""

    def setUp(self):
        if ENGINE != "chromium":
            self.skipTest("WebGL is turned off through Chromium's switches")
        self.root = tempfile.mkdtemp(prefix="card-maker-video-nogl-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.browser = Chromium(1000, 900, webgl=False)
        self.addCleanup(self.browser.close)
        self.browser.open(page_url(MAKER))
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def test_the_page_says_it_cannot_make_it(self):
        pictures = sorted(glob.glob(os.path.join(PICTURES, "*.png")))
        self.browser.run(maker_test.DROP, maker_test.dropped_files(pictures))
        self.wait(lambda: not self.disabled("download") and not self.disabled("video"), "the card to be ready")
        for button, what in (("video", "video"), ("video-gif", "animated picture")):
            self.browser.run("document.getElementById(arguments[0]).click();", button)
            words = "The %s could not be made: this browser cannot draw with WebGL, or has it turned off." % what
            self.wait(lambda: self.text("video-progress") == words, "the page to say why")
            self.wait(lambda: not self.disabled(button), "the button again")
        self.assertFalse(self.disabled("download"), "the card can still be downloaded")
        self.assertTrue(self.browser.run("return document.getElementById('video-share').hidden;"))

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("maker")
    parser.add_argument("bookshot")
    parser.add_argument("--browser", default="chromium", choices=["chromium", "webkit", "firefox"])
    args, rest = parser.parse_known_args()
    MAKER, BOOKSHOT, ENGINE = os.path.realpath(args.maker), os.path.realpath(args.bookshot), args.browser
    unittest.main(argv=[sys.argv[0]] + rest)
