#!/usr/bin/env python3
"""A build that fails says so: scripts/build and scripts/make-card end non-zero.

Each case copies the source tree, plants one fault in the copy and builds it:

  - a configure step that fails (CMake stops with an error);
  - a compile error in a source file of the card;
  - make-card, whose build of the card fails, with --windows: it must end
    non-zero, print the compiler's message, never say "Your card", and leave
    the card made before in the folder the user sends from as it was.

Usage: build_status_test.py REPO CARDPICTURES [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_files import flat, framed, write_picture  # noqa: E402

REPO = CARDPICTURES = None


def copy_tree(root):
    """The source tree as the checkout has it, without builds or outputs."""
    copy = os.path.join(root, "src")

    def skipped(folder, names):
        top = os.path.realpath(folder) == os.path.realpath(REPO)
        return [n for n in names if n in (".git", "__pycache__") or (top and n in ("build", "out"))]
    shutil.copytree(REPO, copy, symlinks=True, ignore=skipped)
    return copy


def plant(path, text):
    with open(path, "a") as f:
        f.write("\n" + text + "\n")


def run(args, cwd, timeout=900):
    env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES)
    env.pop("HAPPY_BIRTHDAY_DEBUG", None)
    done = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=timeout)
    return done.returncode, done.stdout


class FailedBuilds(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        self.src = copy_tree(self.root)

    def test_scripts_build_fails_with_the_failing_steps_messages(self):
        cases = [
            # name, file planted in, planted text, what the output must say
            ("configure", "CMakeLists.txt", 'message(FATAL_ERROR "planted configure failure")',
             ["planted configure failure", "build: configuring"]),
            ("compile", "tools/rgbdump/rgbdump.cpp", '#error "planted compile failure"',
             ["planted compile failure", "build: building"]),
        ]
        for name, where, text, says in cases:
            with self.subTest(name):
                path = os.path.join(self.src, where)
                with open(path) as f:
                    kept = f.read()
                plant(path, text)
                build = os.path.join(self.root, "build-" + name)
                status, out = run([os.path.join(self.src, "scripts", "build"), "release", "--dir", build,
                                   "--target", "rgbdump", "-DCARD_TESTS=OFF", "-DCARD_BENCHMARKS=OFF"],
                                  self.src)
                self.assertNotEqual(status, 0, out)
                for line in says:
                    self.assertIn(line, out)
                self.assertFalse(os.path.exists(os.path.join(build, "bin", "rgbdump")), out)
                with open(path, "w") as f:
                    f.write(kept)

    def test_make_card_whose_build_fails_claims_no_card_and_sends_nothing(self):
        pictures = os.path.join(self.root, "pics")
        os.makedirs(pictures)
        write_picture(os.path.join(pictures, "border.png"), 640, 480, framed((0, 0, 255), (255, 0, 0), 20))
        write_picture(os.path.join(pictures, "page1.png"), 300, 430, flat((0, 255, 0)))
        send = os.path.join(self.root, "to send")
        os.makedirs(send)
        earlier = os.path.join(send, "happy-birthday.exe")
        # A card made before: make-card may replace it, but only with a card it built now.
        with open(earlier, "wb") as f:
            f.write(b"MZ an earlier card, Zarn GL")
        plant(os.path.join(self.src, "book", "page_curl.cpp"), '#error "planted compile failure"')

        status, out = run([os.path.join(self.src, "scripts", "make-card"), "--windows", send, pictures,
                           os.path.join(self.root, "card")], self.src)
        self.assertNotEqual(status, 0, out)
        self.assertIn("planted compile failure", out)
        self.assertNotIn("Your card", out)
        self.assertEqual(os.listdir(send), ["happy-birthday.exe"])
        with open(earlier, "rb") as f:
            self.assertEqual(f.read(), b"MZ an earlier card, Zarn GL", "the earlier card was replaced")


if __name__ == "__main__":
    REPO, CARDPICTURES = (os.path.realpath(a) for a in sys.argv[1:3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
