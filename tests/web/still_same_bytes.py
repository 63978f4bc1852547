#!/usr/bin/env python3
"""The still of a card's opening spread is the same bytes wherever it is made:
the Linux cardpictures --still (with libjpeg-turbo's SIMD code as this machine
picks it, with SSE2 only, and with none: JSIMD_FORCESSE2, JSIMD_FORCENONE) and
the same code built for the web and run under node (card_still_node), which is
what the maker page runs. So a card the maker downloads carries the still that
make-card --web writes. Folders of card pictures: the shipped ones, and made
here, pictures of fine noise (every coefficient of the JPEG counts) in the
layouts the book has (two pages of different sizes, one page, no first page);
a folder without a border is refused by both alike.

Usage: still_same_bytes.py LINUX_CARDPICTURES WEB_STILL_JS NODE_RUN REPO
NODE_RUN runs a program built for the web (cmake/emscripten-node).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "card"))
import picture_files  # noqa: E402

CARDPICTURES = WEB_STILL = NODE_RUN = REPO = None
# What libjpeg-turbo's SIMD code may be told: nothing (the best this machine
# has), SSE2 only, none at all (plain C, as in WebAssembly).
SIMD_CHOICES = [("SIMD as chosen", {}), ("SSE2 only", {"JSIMD_FORCESSE2": "1"}),
                ("no SIMD", {"JSIMD_FORCENONE": "1"})]


def noise(seed, base):
    """Fine noise about a colour, the same for the same seed."""
    def drawing(width, height):
        rng = random.Random(seed)
        return [bytes(max(0, min(255, base[i % 3] + rng.randint(-60, 60))) for i in range(width * 3))
                for _ in range(height)]
    return drawing


class StillSameBytes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="card-still-same-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def folder(self, name, pictures):
        """A folder of card pictures: file name -> (width, height, seed, colour)."""
        path = os.path.join(self.root, name)
        os.mkdir(path)
        for file, (width, height, seed, colour) in pictures.items():
            with open(os.path.join(path, file), "wb") as f:
                f.write(picture_files.png_bytes(width, height, noise(seed, colour)))
        return path

    def stills(self, folder):
        """{where: (exit status, JPEG bytes or None, stderr)} of every way of making the still."""
        made = {}
        for name, env in SIMD_CHOICES:
            out = os.path.join(self.root, "linux.jpg")
            run = subprocess.run([CARDPICTURES, "--still", out, folder], env=dict(os.environ, **env),
                                 capture_output=True, text=True, timeout=60)
            made["Linux, " + name] = (run.returncode, self.take(out), run.stderr)
        out = os.path.join(self.root, "web.jpg")
        run = subprocess.run([NODE_RUN, WEB_STILL, out, folder], capture_output=True, text=True, timeout=120,
                             stdin=subprocess.DEVNULL)
        made["WebAssembly"] = (run.returncode, self.take(out), run.stderr)
        return made

    @staticmethod
    def take(path):
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
        os.unlink(path)
        return data

    def test_the_same_bytes_natively_and_in_webassembly(self):
        cases = [
            ("the shipped pictures", os.path.join(REPO, "resources", "pictures")),
            ("two pages of different sizes", self.folder("two", {
                "border.png": (640, 480, 1, (90, 140, 200)), "page1.png": (300, 430, 2, (230, 220, 200)),
                "page2.png": (260, 400, 3, (200, 60, 60)), "page3.png": (300, 430, 4, (20, 20, 20))})),
            ("one page", self.folder("one", {
                "border.png": (640, 480, 5, (30, 160, 60)), "page1.png": (240, 360, 6, (250, 250, 120))})),
            ("no first page", self.folder("second", {
                "border.png": (640, 480, 7, (128, 128, 128)), "page2.png": (320, 480, 8, (10, 90, 200)),
                "page3.png": (200, 300, 9, (240, 140, 40))})),
        ]
        for what, folder in cases:
            with self.subTest(what):
                made = self.stills(folder)
                for where, (status, jpeg, stderr) in made.items():
                    self.assertEqual(status, 0, "%s: %s" % (where, stderr))
                    self.assertTrue(jpeg and jpeg[:3] == b"\xff\xd8\xff", where)
                linux = made["Linux, SIMD as chosen"][1]
                for where, (_, jpeg, _) in made.items():
                    self.assertTrue(jpeg == linux, "%s: %d bytes, not the %d of the Linux still" % (
                        where, len(jpeg), len(linux)))

    def test_a_folder_without_a_border_is_refused_alike(self):
        folder = self.folder("no-border", {"page1.png": (300, 430, 10, (200, 200, 200))})
        for where, (status, jpeg, stderr) in self.stills(folder).items():
            self.assertEqual(status, 1, where)
            self.assertIsNone(jpeg, where)
            self.assertIn("border", stderr, where)


if __name__ == "__main__":
    CARDPICTURES, WEB_STILL, NODE_RUN, REPO = sys.argv[1:5]
    if not os.access(CARDPICTURES, os.X_OK):
        print("still_same_bytes: no Linux cardpictures at %s (build it first: scripts/build release)" % CARDPICTURES)
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
