#!/usr/bin/env python3
"""scripts/make-card --windows: the user's card also as one Windows program.

Places that would put the .exe among the pictures, or over a file that is not
a card, are refused before anything is written. A card is then built from
pictures of flat colours: the .exe lands in the folder asked for (and nothing
else does), imports only system DLLs, and under Wine its client area shows
what the Linux card's bookshot draws from the same converted pictures. A
second run replaces the card made by the first.

Usage: make_card_windows_test.py REPO CARDPICTURES XPROBE PREFIX [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing lands in the source folder
sys.path.insert(0, os.path.join(HERE, "..", "card"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import card_wine_e2e  # noqa: E402
from picture_files import flat, framed, snapshot, write_picture  # noqa: E402

REPO = CARDPICTURES = None
RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
SYSTEM_DLLS = {"ADVAPI32.dll", "GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "ole32.dll", "OPENGL32.dll",
               "USER32.dll", "WINMM.dll", "SHELL32.dll", "IMM32.dll", "VERSION.dll", "OLEAUT32.dll",
               "SETUPAPI.dll"}


def make_card(*args, timeout=1800):
    env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES)
    env.pop("HAPPY_BIRTHDAY_DEBUG", None)
    run = subprocess.run([os.path.join(REPO, "scripts", "make-card"), *args], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=timeout)
    return run.returncode, run.stdout


def pictures_in(folder):
    os.makedirs(folder, exist_ok=True)
    write_picture(os.path.join(folder, "border.png"), 800, 600, framed(BLUE, RED, 40))
    write_picture(os.path.join(folder, "page1.png"), 300, 430, flat(GREEN))
    write_picture(os.path.join(folder, "page2.png"), 300, 430, flat(YELLOW))
    return folder


class RefusedPlaces(unittest.TestCase):
    def test_places_among_the_pictures_or_over_other_files_are_refused(self):
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        pictures = pictures_in(os.path.join(root, "pics"))
        os.makedirs(os.path.join(root, "mine"))
        with open(os.path.join(root, "mine", "happy-birthday.exe"), "wb") as f:
            f.write(b"MZ someone else's program")
        cases = [
            # name, --windows folder, message
            ("the pictures folder itself", "pics", "lies inside your pictures folder"),
            ("a folder inside the pictures", "pics/out", "lies inside your pictures folder"),
            ("the build's own Windows folder", "build/windows/bin", "lies inside the build's own folder"),
            ("over a program that is not a card", "mine", "is not a card made before"),
        ]
        for name, place, message in cases:
            with self.subTest(name):
                before = snapshot(root)
                status, out = make_card("--windows", os.path.join(root, place), pictures,
                                        os.path.join(root, "build"), timeout=120)
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)
                self.assertIn("nothing was built and nothing was written", out)
                self.assertEqual(snapshot(root), before, "something was written")
        status, out = make_card("--windows", pictures, timeout=60)
        self.assertEqual(status, 2, "--windows without its folder and the pictures: " + out)


class WindowsCard(card_wine_e2e.WineCardTest):
    def test_the_exe_lands_alone_imports_system_dlls_and_shows_the_pictures(self):
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        pictures = pictures_in(os.path.join(root, "pics"))
        out_folder = os.path.join(root, "to send")
        build = os.path.join(root, "build")
        before = snapshot(pictures)
        status, out = make_card("--windows", out_folder, pictures, build)
        self.assertEqual(status, 0, out)
        self.assertIn("Your card for Windows: %s/happy-birthday.exe" % out_folder, out)
        self.assertEqual(snapshot(pictures), before, "make-card changed the pictures folder")
        self.assertEqual(os.listdir(out_folder), ["happy-birthday.exe"])
        card = os.path.join(out_folder, "happy-birthday.exe")

        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", card], capture_output=True, text=True,
                              check=True).stdout
        dlls = {line.split(":", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertTrue(dlls, dump)
        self.assertLessEqual(dlls, SYSTEM_DLLS, "imports beyond the system's DLLs")

        card_wine_e2e.CARD = card
        window = self.start_card()
        origin = self.assert_windowed(window)
        card_wine_e2e.BOOKSHOT = os.path.join(build, "bin", "bookshot")
        self.shows(origin, self.expected("--page", "0"))
        self.escape(window)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.card_stderr, "")

        # The card made before is replaced, and still nothing else lands there.
        first = os.stat(card)
        status, out = make_card("--windows", out_folder, pictures, build)
        self.assertEqual(status, 0, out)
        self.assertEqual(os.listdir(out_folder), ["happy-birthday.exe"])
        self.assertNotEqual(os.stat(card).st_ino, first.st_ino, "the card was written anew")


if __name__ == "__main__":
    REPO, CARDPICTURES, card_wine_e2e.XPROBE, card_wine_e2e.PREFIX = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
