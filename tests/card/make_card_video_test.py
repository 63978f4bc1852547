#!/usr/bin/env python3
"""scripts/make-card --video from end to end: a small folder of generated
pictures becomes FOLDER/happy-birthday.mp4 and FOLDER/happy-birthday.gif,
drawn by the card's own bookshot (only bookshot is built), read back with
ffprobe and ffmpeg; a name ending in .mp4 or .gif writes that file alone; the
folder rules of --web and --windows hold: never among the pictures or in the
build's own folders, never over a file that is not a card made before, a
refusal writes nothing.

Usage: make_card_video_test.py REPO CARDPICTURES [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from picture_files import flat, snapshot, write_picture  # noqa: E402

REPO = CARDPICTURES = None
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
MP4, GIF = "happy-birthday.mp4", "happy-birthday.gif"


def probe(path):
    """ffprobe's stream 0 and format fields of a file, {"codec_name": ..., "format.duration": ...}."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "default", path],
                         capture_output=True, text=True, timeout=60)
    fields, section = {}, None
    for line in out.stdout.splitlines():
        if line in ("[STREAM]", "[FORMAT]"):
            section = line
        elif line.startswith("[/"):
            section = None
        elif "=" in line and section:
            key, value = line.split("=", 1)
            fields.setdefault(("format." if section == "[FORMAT]" else "") + key, value)
    return fields


def first_frame(path):
    """The first frame of a picture, video or GIF in RGB, as ffmpeg decodes it."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "-"], capture_output=True, check=True, timeout=60).stdout


def mean_difference(a, b):
    if len(a) != len(b) or not a:
        return 255
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


class MakeCardVideo(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="card-make-video-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        pictures = os.path.join(self.root, "pics")
        os.makedirs(os.path.join(pictures, "sub"))
        # A blue border (scaled to 640 x 480) and three pages: spreads 0 and 2.
        write_picture(os.path.join(pictures, "border.png"), 64, 48, flat(BLUE))
        write_picture(os.path.join(pictures, "page1.png"), 30, 43, flat(RED))
        write_picture(os.path.join(pictures, "page2.png"), 30, 43, flat(GREEN))
        write_picture(os.path.join(pictures, "page3.png"), 30, 43, flat(RED))
        send = os.path.join(self.root, "send")
        os.makedirs(os.path.join(send, "a-folder.mp4"))
        os.makedirs(os.path.join(self.root, "theirs"))
        for name, text in (("send/notes.mp4", "someone's video\n"), ("send/a-file", "someone's notes\n"),
                           ("theirs/" + GIF, "GIF89a someone's picture\n")):
            with open(os.path.join(self.root, name), "w") as f:
                f.write(text)
        self.build = os.path.join(self.root, "build")

    def make_card(self, *args, build=None):
        env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES)
        env.pop("HAPPY_BIRTHDAY_DEBUG", None)
        return subprocess.run([os.path.join(REPO, "scripts", "make-card"), *args, "pics", build or self.build],
                              cwd=self.root, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=900)

    def assert_card(self, path, opening):
        """path is a video or GIF of the card made from the pictures, marked as a card made before."""
        fields = probe(path)
        video = path.lower().endswith(".mp4")
        self.assertEqual(fields.get("codec_name"), "h264" if video else "gif", path)
        self.assertEqual((fields.get("width"), fields.get("height")), ("640", "480"), path)
        if video:
            # Spread 0, the turn, spread 2 held to the end: 1.5 + 1 + 3 s.
            self.assertAlmostEqual(float(fields["format.duration"]), 5.5, delta=0.001, msg=path)
        else:
            # Forward and back: two rests and two turns.
            self.assertAlmostEqual(float(fields["format.duration"]), 5.0, delta=0.01, msg=path)
        with open(path, "rb") as f:
            self.assertIn(b"A Happy Birthday card, made by bookshot", f.read(), path)
        # The user's pictures, as the card's own bookshot draws them.
        self.assertLess(mean_difference(first_frame(path), opening), 4, path)

    def test_where_the_video_goes(self):
        # Refusals first: nothing is built and nothing is written.
        refused = [
            # name, options, message
            ("someone's video of the name", ["--video", "send/notes.mp4"],
             self.root + "/send/notes.mp4 is there already and is not a card made before"),
            ("a folder with someone's GIF of the card's name", ["--video", "theirs"],
             self.root + "/theirs/" + GIF + " is there already and is not a card made before"),
            ("the pictures folder", ["--video", "pics"], "is or lies inside your pictures folder"),
            ("a video's name inside the pictures", ["--video", "pics/sub/oma.mp4"],
             "the folder for the video card, " + self.root + "/pics/sub, is or lies inside your pictures folder"),
            ("--video with the name of a program", ["--video", "send/oma.exe"],
             "--video writes a video or an animated picture (happy-birthday.mp4 and happy-birthday.gif), and "
             "oma.exe is the name of a Windows program; give a folder, or a name that ends in .mp4 or .gif."),
            ("--web with the name of a video", ["--web", "send/oma.mp4"],
             "--web writes a web page (happy-birthday.html), and oma.mp4 is the name of a video or an animated "
             "picture"),
            ("a file, not a folder", ["--video", "send/a-file"],
             "the folder for the video card, " + self.root + "/send/a-file, is a file, not a folder"),
            ("the build's own folder", ["--video", "build/bin"],
             "the folder for the video card, " + self.root + "/build/bin, lies inside the build's own folder"),
        ]
        for name, options, message in refused:
            with self.subTest(name):
                before = snapshot(self.root)
                out = self.make_card(*options)
                self.assertEqual(out.returncode, 1, out.stdout)
                self.assertIn(message, out.stdout)
                self.assertIn("nothing was built and nothing was written", out.stdout)
                self.assertEqual(snapshot(self.root), before, "something was written")

        written = [
            # name, options, the files written (under send/), nothing else there changes
            ("a folder: the video and the GIF", ["--video", "send"], [MP4, GIF]),
            ("again: the cards made before are replaced", ["--video", "send"], [MP4, GIF]),
            ("a name ending in .mp4 writes the video alone", ["--video", "send/oma.mp4"], ["oma.mp4"]),
            ("one in .GIF, given with =, the GIF alone", ["--video=send/opa.GIF"], ["opa.GIF"]),
            ("a folder not made yet", ["--video", "send/new/"], ["new/" + MP4, "new/" + GIF]),
            ("a folder named like a video holds both", ["--video", "send/a-folder.mp4"],
             ["a-folder.mp4/" + MP4, "a-folder.mp4/" + GIF]),
        ]
        opening = None
        for name, options, files in written:
            with self.subTest(name):
                send = os.path.join(self.root, "send")
                pictures = snapshot(os.path.join(self.root, "pics"))
                before = snapshot(send)
                out = self.make_card(*options)
                self.assertEqual(out.returncode, 0, out.stdout)
                self.assertNotIn("Your card: ", out.stdout, "only bookshot is built for a video")
                self.assertFalse(os.path.exists(os.path.join(self.build, "bin", "happy-birthday")))
                if opening is None:
                    still = os.path.join(self.root, "opening.png")
                    subprocess.run([os.path.join(self.build, "bin", "bookshot"), "--out", still], check=True,
                                   timeout=60)
                    opening = first_frame(still)
                    os.remove(still)
                after = snapshot(send)
                changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p)
                                 and not os.path.isdir(os.path.join(send, p)))
                self.assertEqual(changed, sorted(files))
                for f in files:
                    card = os.path.join(send, f)
                    said = "Your card as a video: " if f.lower().endswith(".mp4") else \
                        "Your card as an animated picture: "
                    self.assertIn(said + card, out.stdout)
                    self.assertEqual(os.stat(card).st_mode & 0o777, 0o644, card)  # as a file saved is
                    self.assert_card(card, opening)
                self.assertEqual(snapshot(os.path.join(self.root, "pics")), pictures, "the pictures were touched")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    REPO, CARDPICTURES = sys.argv[1], os.path.realpath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
