#!/usr/bin/env python3
"""The card's video (bookshot --animate card.mp4) in a browser's own player:
a <video> element plays it to its end, 8 s at 640 x 480, and the pictures the
browser's decoder shows at a rest, in the middle of a turn and at the end are
bookshot's frames of those moments (closer to each than to the picture a
turn frame before or the spread the turn left). In headless Chromium, and
with --browser in WebKitGTK's MiniBrowser (GStreamer's H.264 decoder) or
Firefox.

Usage: video_playback_test.py BOOKSHOT [--browser chromium|webkit|firefox] [unittest arguments]
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from browser import page_url, start  # noqa: E402
from frames import png_to_rgb  # noqa: E402

BOOKSHOT = ENGINE = None
WIDTH, HEIGHT = 640, 480

# Plays the video (from the bytes given, as a blob: address, so that the page
# may read its pictures back) to its end, then shows each moment asked for and
# reads it back through a canvas. Answers {ended, duration, width, height,
# frames: [base64 RGBA]} or {error}.
PLAY = """
var bytes = arguments[0], moments = arguments[1], done = arguments[arguments.length - 1];
var binary = atob(bytes), data = new Uint8Array(binary.length);
for (var i = 0; i < binary.length; ++i) data[i] = binary.charCodeAt(i);
var video = document.createElement('video');
video.muted = true;
video.playsInline = true;
video.src = URL.createObjectURL(new Blob([data], {type: 'video/mp4'}));
document.body.appendChild(video);
var canvas = document.createElement('canvas');
canvas.width = 640;
canvas.height = 480;
var context = canvas.getContext('2d');
var answer = {frames: []};
var timer = setTimeout(function () { done({error: 'no end within 60 s at ' + video.currentTime}); }, 60000);
video.onerror = function () { clearTimeout(timer); done({error: 'the video cannot be played: ' + (video.error && video.error.code)}); };
function show(index) {
  if (index === moments.length) { clearTimeout(timer); done(answer); return; }
  video.onseeked = function () {
    // A frame later, so that the picture shown is the one sought.
    setTimeout(function () {
      context.drawImage(video, 0, 0, 640, 480);
      var rgba = context.getImageData(0, 0, 640, 480).data, text = [];
      for (var i = 0; i < rgba.length; i += 0x8000) text.push(String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000)));
      answer.frames.push(btoa(text.join('')));
      show(index + 1);
    }, 100);
  };
  video.currentTime = moments[index];
}
video.onended = function () {
  answer.ended = true;
  answer.duration = video.duration;
  answer.width = video.videoWidth;
  answer.height = video.videoHeight;
  show(0);
};
video.play().catch(function (error) { clearTimeout(timer); done({error: 'play: ' + error}); });
"""


def bookshot(root, *args):
    path = os.path.join(root, "frame.png")
    subprocess.run([BOOKSHOT, *args, "--out", path], check=True, timeout=60)
    with open(path, "rb") as f:
        width, height, rgb = png_to_rgb(f.read())
    assert (width, height) == (WIDTH, HEIGHT), (width, height)
    return rgb


def mean_difference(rgba, rgb):
    """Mean absolute difference over R, G and B of an RGBA and an RGB picture."""
    total = 0
    for i in range(WIDTH * HEIGHT):
        for c in range(3):
            total += abs(rgba[i * 4 + c] - rgb[i * 3 + c])
    return total / (WIDTH * HEIGHT * 3)


class VideoPlays(unittest.TestCase):
    def test_the_browser_plays_the_video_and_shows_the_book(self):
        root = tempfile.mkdtemp(prefix="card-video-play-")
        self.addCleanup(shutil.rmtree, root, True)
        video = os.path.join(root, "card.mp4")
        subprocess.run([BOOKSHOT, "--animate", video], check=True, timeout=120)
        with open(video, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        page = os.path.join(root, "page.html")
        with open(page, "w") as f:
            f.write("<!doctype html><title>video</title><body></body>\n")
        # The middle of a frame's thirtieth of a second: the rest on spread 0,
        # frame 15 of the turn to spread 2 (video frame 60, the turn at 500 ms),
        # the end on spread 4.
        moments = [(10 + 0.5) / 30, (60 + 0.5) / 30, (230 + 0.5) / 30]
        want = [bookshot(root), bookshot(root, "--page", "2", "--turn", "forward", "--ms", "500"),
                bookshot(root, "--page", "4")]
        # The neighbours a wrong moment would show: turn frame 14 (467 ms), and
        # the spread the turn leaves.
        near = [None, [bookshot(root, "--page", "2", "--turn", "forward", "--ms", "467"), want[0]], None]

        browser = start(ENGINE, 800, 600)
        try:
            browser.open(page_url(page))
            got = browser.run_async(PLAY, data, moments)
        finally:
            browser.close()
        self.assertNotIn("error", got, got.get("error"))
        self.assertTrue(got.get("ended"), "played to its end")
        self.assertAlmostEqual(got["duration"], 8.0, delta=0.05)
        self.assertEqual((got["width"], got["height"]), (WIDTH, HEIGHT))
        self.assertEqual(len(got["frames"]), len(moments))
        for index, (moment, frame) in enumerate(zip(moments, got["frames"])):
            rgba = base64.b64decode(frame)
            difference = mean_difference(rgba, want[index])
            print("%s: at %.3f s the mean difference from bookshot's frame is %.2f" % (ENGINE, moment, difference))
            self.assertLess(difference, 8.0, "at %.3f s" % moment)
            for other in near[index] or ():
                off = mean_difference(rgba, other)
                print("%s: at %.3f s, from a neighbouring moment's frame: %.2f" % (ENGINE, moment, off))
                self.assertLess(difference, off, "at %.3f s: a neighbour's picture" % moment)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("bookshot")
    parser.add_argument("--browser", default="chromium", choices=["chromium", "webkit", "firefox"])
    args, rest = parser.parse_known_args()
    BOOKSHOT, ENGINE = os.path.realpath(args.bookshot), args.browser
    unittest.main(argv=[sys.argv[0]] + rest)
