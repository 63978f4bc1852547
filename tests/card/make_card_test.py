#!/usr/bin/env python3
"""scripts/make-card from end to end, as someone making a card would use it.

Layouts of the pictures folder against the build folder that would put the
build among the pictures are refused before anything is written, as are
folders that cannot be written (a file) and paths that begin with a dash are
read as paths. A make-card interrupted with Ctrl-C, in CMake's first configure
and while the card compiles, claims no card, and the next run builds it whole.
Three more cards are then built in that build folder (only embedding new
pictures and relinking), each from a pictures folder in another place, and
each pictures folder is checked to be exactly as it was:

  - an 800 x 600 framed border in BUILD/pictures, with a landscape page and a
    too-wide left page that must be fitted into their sides of the spread;
  - a 4000 x 3000 framed border in a folder beside the build folder, and
    Alt+Enter on a 640 x 480 screen;
  - a 2 x 1 border with two pages two folders down inside the build folder,
    which must start without a word.

Each card is read back pixel by pixel through its own bookshot at 640 x 480,
and on an Xvfb screen against those frames.

Usage: make_card_test.py REPO CARDPICTURES XPROBE [unittest arguments]
"""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(os.path.dirname(here), "e2e"))
import book_e2e  # noqa: E402
import card_e2e  # noqa: E402
from picture_files import flat, framed, halves, read_rgb, snapshot, write_picture  # noqa: E402

REPO = CARDPICTURES = None
RED, GREEN, BLUE, YELLOW, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 255, 255)
TITLE = card_e2e.TITLE


def make_card(pictures, build, options=(), **popen):
    """make-card [options] pictures build, its output (stdout and stderr) on a pipe."""
    env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES)
    env.pop("HAPPY_BIRTHDAY_DEBUG", None)
    return subprocess.Popen([os.path.join(REPO, "scripts", "make-card"), *options, pictures, build], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **popen)


def run_make_card(pictures, build, timeout=1100, options=(), cwd=None):
    process = make_card(pictures, build, options, cwd=cwd)
    out, _ = process.communicate(timeout=timeout)
    return process.returncode, out


def close_to(got, want, slack=12):
    return all(abs(a - b) <= slack for a, b in zip(got, want))


class RefusedLayouts(unittest.TestCase):
    """Where the only safe answer is no: one message, and nothing written anywhere."""

    def test_layouts_that_would_write_among_the_pictures_are_refused(self):
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        cases = [
            # name, pictures folder, build folder, message
            ("the build folder is the pictures folder", "pics", "pics", "is your pictures folder"),
            ("the build folder inside the pictures folder", "pics", "pics/card", "lies inside your pictures folder"),
            ("a build folder not made yet, deep inside the pictures", "pics", "pics/a/b/card",
             "lies inside your pictures folder"),
            ("the build folder through a link to the pictures", "pics", "link-to-pics",
             "is your pictures folder"),
            ("the pictures in BUILD/bin, where the programs go", "b1/bin", "b1", "is " + root + "/b1/bin, a folder"),
            ("the pictures in make-card's own folder", "b2/make-card", "b2", "is " + root + "/b2/make-card"),
            ("the pictures inside a folder the build makes", "b3/resources/mine", "b3",
             "lies inside " + root + "/b3/resources"),
            ("a build folder holding someone's Makefile and bin", "pics", "theirs",
             "already holds Makefile bin, which the build would write over"),
            # Paths that begin with a dash are paths (given relative to the folder they are in).
            ("a pictures folder named -dash, the build inside it", "-dash", "-dash/card",
             "the build folder " + root + "/-dash/card lies inside your pictures folder " + root + "/-dash"),
            ("after --, a pictures folder named --dash", "--dash", "--dash", "is your pictures folder", ["--"]),
            # Every folder written to is checked before anything is built.
            ("a build folder that is a file", "pics", "a-file",
             "the build folder, " + root + "/a-file, is a file, not a folder"),
            ("a build folder under a file", "pics", "a-file/card",
             "the build folder, " + root + "/a-file/card, cannot be made: " + root + "/a-file is a file"),
            ("--windows with a file", "pics", "b4", "the folder for the Windows card, " + root + "/a-file, is a file",
             ["--windows", "a-file"]),
            ("--windows=FOLDER under a file", "pics", "b5",
             "the folder for the Windows card, " + root + "/a-file/send, cannot be made",
             ["--windows=" + root + "/a-file/send"]),
            # A card sent elsewhere never goes where the build writes its programs.
            ("--web inside BUILD/bin", "pics", "b6",
             "the folder for the web card, " + root + "/b6/bin/send, lies inside the build's own folder " + root
             + "/b6/bin;", ["--web", "b6/bin/send"]),
            ("--windows=BUILD/bin itself", "pics", "b7",
             "the folder for the Windows card, " + root + "/b7/bin, lies inside the build's own folder " + root
             + "/b7/bin;", ["--windows=b7/bin"]),
        ]
        with open(os.path.join(root, "a-file"), "w") as f:
            f.write("someone's notes\n")
        for name, pictures, build, message, *options in cases:
            with self.subTest(name):
                given = pictures
                pictures = os.path.join(root, pictures)
                os.makedirs(pictures, exist_ok=True)
                write_picture(os.path.join(pictures, "border.png"), 64, 48, flat(BLUE))
                write_picture(os.path.join(pictures, "page1.png"), 30, 43, flat(RED))
                if not os.path.lexists(os.path.join(root, "link-to-pics")):
                    os.symlink(os.path.join(root, "pics"), os.path.join(root, "link-to-pics"))
                os.makedirs(os.path.join(root, "theirs", "bin"), exist_ok=True)
                with open(os.path.join(root, "theirs", "Makefile"), "w") as f:
                    f.write("all:\n")
                before = snapshot(root)
                status, out = run_make_card(given, build, timeout=60, options=options[0] if options else (), cwd=root)
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)
                self.assertIn("nothing was built and nothing was written", out)
                self.assertEqual(snapshot(root), before, "something was written")

    def test_a_card_folder_that_holds_the_build_folder_passes_the_build_guard(self):
        """--web and --windows may name a folder the build folder lies in: the
        guard of the build's own folders lets it through, to the next check
        (here, a page or program of someone else's there, which is refused
        before anything is written, so that nothing is built)."""
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        pictures = os.path.join(root, "pics")
        os.mkdir(pictures)
        write_picture(os.path.join(pictures, "border.png"), 64, 48, flat(BLUE))
        write_picture(os.path.join(pictures, "page1.png"), 30, 43, flat(RED))
        for option, card in (("--web", "happy-birthday.html"), ("--windows", "happy-birthday.exe")):
            with self.subTest(option):
                with open(os.path.join(root, card), "w") as f:
                    f.write("someone's own file\n")
                before = snapshot(root)
                status, out = run_make_card("pics", "holder/card", timeout=60, options=[option, "."], cwd=root)
                self.assertEqual(status, 1, out)
                self.assertNotIn("lies inside the build's own folder", out)
                self.assertIn(root + "/" + card + " is there already and is not a card made before", out)
                self.assertEqual(snapshot(root), before, "something was written")


class WhereTheCardGoes(unittest.TestCase):
    """A pictures folder that is not there, and --web / --windows given the card's own file name.

    The web cases write into a stand-in for the built page (CARD_WEB_PAGE), so no compiler runs."""

    def test_card_names_and_missing_pictures(self):
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "pics"))
        write_picture(os.path.join(root, "pics", "border.png"), 64, 48, flat(BLUE))
        write_picture(os.path.join(root, "pics", "page1.png"), 30, 43, flat(RED))
        page = os.path.join(root, "page.html")
        with open(page, "w") as f:
            f.write("<html>\n<!-- card book -->\n<!-- end of card book -->\n"
                    "<!-- card pictures -->\n<!-- end of card pictures -->\n</html>\n")
        os.makedirs(os.path.join(root, "send", "a-folder.html"))
        for name, text in (("notes.html", "someone's page\n"), ("tool.exe", "MZ someone's program\n"),
                           ("a-file", "someone's notes\n")):
            with open(os.path.join(root, "send", name), "w") as f:
                f.write(text)
        os.symlink(os.path.join(root, "gone"), os.path.join(root, "link-to-gone"))
        env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES, CARD_WEB_PAGE=page)
        env.pop("HAPPY_BIRTHDAY_DEBUG", None)
        written = [
            # name, options, the card's place (under send/)
            ("a name ending in .html is the card's own", ["--web", "send/oma.html"], "oma.html"),
            ("so is one in .HTM, given with =", ["--web=send/opa.HTM"], "opa.HTM"),
            ("in a folder not made yet", ["--web", "send/new/oma.html"], "new/oma.html"),
            ("a folder named like a page holds the card", ["--web", "send/a-folder.html"],
             "a-folder.html/happy-birthday.html"),
            ("a name with a slash after it is a folder", ["--web", "send/later.html/"], "later.html/happy-birthday.html"),
        ]
        for name, options, place in written:
            with self.subTest(name):
                build = os.path.join(root, "build-" + place.replace("/", "-"))
                out = subprocess.run([os.path.join(REPO, "scripts", "make-card"), *options, "pics", build], cwd=root,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
                self.assertEqual(out.returncode, 0, out.stdout)
                card = os.path.join(root, "send", place)
                self.assertIn("Your card as a web page: " + card, out.stdout)
                with open(card) as f:
                    text = f.read()
                self.assertIn('id="resource-PNG-112"', text)
                self.assertIn('<svg class="card-spread" viewBox="0 0 640 480"', text)
        refused = [
            # name, options, pictures folder, status, message
            ("a pictures folder that is not there", [], "nowhere", 2,
             "make-card: nowhere does not exist: give the folder that holds your pictures"),
            ("a link to a folder that is gone", [], "link-to-gone", 2, "link-to-gone does not exist (a link"),
            ("a pictures folder that is a file", [], "send/a-file", 2, "send/a-file is a file, not a folder"),
            ("--web with the name of a program", ["--web", "send/oma.exe"], "pics", 1,
             "--web writes a web page (happy-birthday.html), and oma.exe is the name of a Windows program"),
            ("--windows with the name of a page", ["--windows", "send/oma.html"], "pics", 1,
             "--windows writes a Windows program (happy-birthday.exe), and oma.html is the name of a web page"),
            ("--web with the name of someone's page", ["--web", "send/notes.html"], "pics", 1,
             root + "/send/notes.html is there already and is not a card made before"),
            ("--windows with the name of someone's program", ["--windows", "send/tool.EXE"], "pics", 1,
             root + "/send/tool.EXE is there already and is not a card made before"),
        ]
        os.rename(os.path.join(root, "send", "tool.exe"), os.path.join(root, "send", "tool.EXE"))
        for name, options, pictures, status, message in refused:
            with self.subTest(name):
                before = snapshot(root)
                out = subprocess.run([os.path.join(REPO, "scripts", "make-card"), *options, pictures,
                                      os.path.join(root, "build-refused")], cwd=root, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
                self.assertEqual(out.returncode, status, out.stdout)
                self.assertIn(message, out.stdout)
                self.assertNotIn("is not a folder", out.stdout)
                self.assertEqual(snapshot(root), before, "something was written")


class OwnPlaces(unittest.TestCase):
    """Folders people have: a build folder named after the pictures folder,
    beside it (the example make-card itself gives), and a card sent to another
    file system (a USB stick, a separate /home). A card of five pages, which
    is never told that pages are missing. Written into a stand-in for the built
    page (CARD_WEB_PAGE), so no compiler runs."""

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root, True)
        self.pics = os.path.join(self.root, "pics")
        os.mkdir(self.pics)
        write_picture(os.path.join(self.pics, "border.png"), 64, 48, flat(BLUE))
        for n, colour in enumerate((RED, GREEN, YELLOW, WHITE, RED), 1):
            write_picture(os.path.join(self.pics, "page%d.png" % n), 30, 43, flat(colour))
        self.page = os.path.join(self.root, "page.html")
        with open(self.page, "w") as f:
            f.write("<html>\n<!-- card book -->\n<!-- end of card book -->\n"
                    "<!-- card pictures -->\n<!-- end of card pictures -->\n</html>\n")

    def make_card(self, *args):
        env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES, CARD_WEB_PAGE=self.page)
        env.pop("HAPPY_BIRTHDAY_DEBUG", None)
        return subprocess.run([os.path.join(REPO, "scripts", "make-card"), *args], cwd=self.root, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)

    def made(self, run, card):
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("Your card as a web page: " + card, run.stdout)
        self.assertNotIn("missing", run.stdout, "a card of five pages was told that pages are missing")
        with open(card) as f:
            text = f.read()
        self.assertEqual(text.count('id="resource-PNG-'), 6, "the border and five pages")

    def test_the_build_folder_make_card_suggests_beside_the_pictures_is_accepted(self):
        refused = self.make_card("pics", "pics/card")
        self.assertEqual(refused.returncode, 1, refused.stdout)
        example = re.search(r"e\.g\.: scripts/make-card (\S+) (\S+)", refused.stdout)
        self.assertIsNotNone(example, refused.stdout)
        self.assertEqual(example.groups(), (self.pics, self.pics + "-card"))
        for name, build in (("the example, pics-card", example.group(2)), ("pics2, given relative", "pics2"),
                            ("pics.card/build", "pics.card/build")):
            with self.subTest(name):
                card = os.path.join(self.root, "send-" + name.split(",")[0].replace(" ", "-"), "happy-birthday.html")
                self.made(self.make_card("--web", os.path.dirname(card), example.group(1), build), card)

    def test_a_card_sent_to_another_file_system_is_written_there(self):
        stick = os.path.join(self.root, "stick")
        os.mkdir(stick)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "card-stick", stick],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a file system here (needs root): " + mounted.stdout.strip())
        self.addCleanup(subprocess.run, ["umount", stick], check=True)
        self.assertNotEqual(os.stat(stick).st_dev, os.stat(tempfile.gettempdir()).st_dev)
        self.assertNotEqual(os.stat(stick).st_dev, os.stat(self.root).st_dev)
        card = os.path.join(stick, "to-send", "happy-birthday.html")
        self.made(self.make_card("--web", os.path.dirname(card), "pics", "build"), card)
        # Made beside its place and renamed into it: nothing else left there.
        self.assertEqual(os.listdir(os.path.dirname(card)), ["happy-birthday.html"])
        # And made again over the card made before.
        self.made(self.make_card("--web", card, "pics", "build"), card)
        self.assertEqual(os.listdir(os.path.dirname(card)), ["happy-birthday.html"])


class Cards(unittest.TestCase):
    """Three cards in one build folder, in this order."""

    @classmethod
    def setUpClass(cls):
        cls.root = os.path.realpath(tempfile.mkdtemp())
        cls.tree = os.path.join(cls.root, "card")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.shots = tempfile.mkdtemp(dir=self.root)

    # -- building ----------------------------------------------------------

    def build(self, pictures, said=()):
        """make-card from pictures into the shared build folder; the pictures
        folder must come out exactly as it went in."""
        before = snapshot(pictures)
        status, out = run_make_card(pictures, self.tree)
        self.assertEqual(status, 0, out)
        self.assertNotIn("CMake Error", out)
        for text in said:
            self.assertIn(text, out)
        self.assertEqual(snapshot(pictures), before, "make-card changed the pictures folder")
        return out

    # -- looking at the card -----------------------------------------------

    def bookshot(self, *args, env=None):
        path = os.path.join(self.shots, "frame%d.png" % len(os.listdir(self.shots)))
        run = subprocess.run([os.path.join(self.tree, "bin", "bookshot"), *args, "--out", path], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return path, run.stderr

    def frame(self, *args):
        """A frame of the card through bookshot, as rows of (r, g, b), top first."""
        path, _ = self.bookshot(*args)
        width, height, rows = read_rgb(path)
        self.assertEqual((width, height), (640, 480), "the card's scene is not 640 x 480")
        return rows

    def assert_colours(self, rows, points, what):
        """points: (name, x, y from the top, colour)."""
        wrong = ["%s at (%d, %d) is %r, not %r" % (name, x, y, rows[y][x], colour)
                 for name, x, y, colour in points if not close_to(rows[y][x], colour)]
        self.assertEqual(wrong, [], what)

    def frame_corners_red(self, rows, what):
        self.assert_colours(rows, [("top-left", 4, 4, RED), ("top-right", 635, 4, RED),
                                   ("bottom-left", 4, 475, RED), ("bottom-right", 635, 475, RED)], what)

    def expected_ppm(self, *args):
        path, _ = self.bookshot(*args)
        subprocess.run(["convert", path, "ppm:" + path + ".ppm"], check=True, timeout=60)
        return book_e2e.read_ppm(path + ".ppm")

    def start_on_screen(self, screen="640x480x24"):
        """The card on an X server of its own, started as a user would: no debug output asked for."""
        x = card_e2e.Xvfb(screen)
        self.addCleanup(x.stop)
        env = {k: v for k, v in x.env.items() if k != "HAPPY_BIRTHDAY_DEBUG"}
        errors = tempfile.TemporaryFile()
        card = subprocess.Popen([os.path.join(self.tree, "bin", "happy-birthday")], env=env,
                                stdout=subprocess.PIPE, stderr=errors, start_new_session=True)

        def stop():
            try:
                os.killpg(card.pid, 9)
            except ProcessLookupError:
                pass
            card.wait()
        self.addCleanup(stop)
        window = x.wait_window(TITLE)
        self.assertEqual(window[3:], (640, 480, 0, 0))
        return x, card, errors, window

    def screen_shows(self, x, expected, timeout=15):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            path = os.path.join(self.shots, "shot%d.ppm" % len(os.listdir(self.shots)))
            x.run(card_e2e.XPROBE, "shot", path)
            last = book_e2e.difference(book_e2e.crop(book_e2e.read_ppm(path), expected[0], expected[1]), expected)
            if last[0] < 2.0 and last[1] < 0.002:
                return
            time.sleep(0.2)
        self.fail("the screen does not show the card's frame: mean difference %.2f, %.2f%% far off"
                  % (last[0], 100 * last[1]))

    def quit_with_escape(self, x, card, errors, window):
        x.keys(window[0], "keydown", "Escape", "sleep", "0.2", "keyup", "Escape")
        self.assertEqual(card.wait(timeout=120), 0)
        errors.seek(0)
        self.assertEqual(errors.read().decode(errors="replace"), "", "the card wrote to stderr")
        self.assertEqual(card.stdout.read(), b"")

    def assert_group_ends(self, group, message, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return
            time.sleep(0.1)
        self.fail(message)

    # -- the cards -----------------------------------------------------------

    def test_0_an_interrupted_make_card_claims_no_card_and_the_next_run_builds_it(self):
        pictures = os.path.join(self.root, "pictures-interrupted")
        os.makedirs(pictures)
        write_picture(os.path.join(pictures, "border.png"), 800, 600, framed(BLUE, RED, 40))
        write_picture(os.path.join(pictures, "page1.png"), 250, 375, flat(GREEN))

        def objects():
            return any(name.endswith(".o") for _, _, files in os.walk(self.tree) for name in files)

        # Ctrl-C: SIGINT to make-card's whole process group, as a terminal sends
        # it, once in CMake's first configure (it has made CMakeFiles, not yet its
        # cache) and once while the card compiles (some objects are made).
        # CMake writes its cache a fraction of a second after it makes CMakeFiles;
        # a run that was too slow to catch that moment is tried again afresh.
        stages = [("configuring", lambda: os.path.isdir(os.path.join(self.tree, "CMakeFiles")), 0.001),
                  ("compiling", objects, 0.05)]
        for stage, ready, pause in stages:
            for attempt in range(10):
                process = make_card(pictures, self.tree, start_new_session=True)
                deadline = time.monotonic() + 900
                while not ready() and process.poll() is None and time.monotonic() < deadline:
                    time.sleep(pause)
                if process.poll() is not None:
                    self.fail("make-card ended before it was %s: %s" % (stage, process.communicate()[0]))
                os.killpg(process.pid, signal.SIGINT)
                out = process.communicate(timeout=120)[0]
                self.assert_group_ends(process.pid, "the build went on after Ctrl-C while " + stage)
                if stage != "configuring" or not os.path.exists(os.path.join(self.tree, "CMakeCache.txt")):
                    break
                shutil.rmtree(self.tree)
            else:
                self.fail("CMake's first configure was never caught before it wrote its cache")
            self.assertNotEqual(process.returncode, 0, stage + ": " + out)
            self.assertIn("make-card: interrupted: no card was made", out, stage)
            self.assertNotIn("Your card", out, stage)
        self.assertFalse(os.path.exists(os.path.join(self.tree, "bin", "happy-birthday")))

        out = self.build(pictures)
        self.assertIn("Your card: %s/bin/happy-birthday" % self.tree, out)
        rows = self.frame()
        self.frame_corners_red(rows, "the card built after the interrupts")
        self.assert_colours(rows, [("page 1", 200, 240, GREEN), ("border inside the frame", 60, 240, BLUE)],
                            "the card built after the interrupts")

    def test_1_an_800x600_border_in_BUILD_pictures(self):
        # The pictures sit in the build folder, in the folder name the build
        # used for its converted pictures.
        pictures = os.path.join(self.tree, "pictures")
        os.makedirs(pictures)
        write_picture(os.path.join(pictures, "border.png"), 800, 600, framed(BLUE, RED, 40))
        write_picture(os.path.join(pictures, "page1.PNG"), 250, 375, flat(GREEN))
        write_picture(os.path.join(pictures, "page2.jpg"), 3000, 2000, flat(YELLOW), "jpeg")
        write_picture(os.path.join(pictures, "Page3.tif"), 320, 375, flat(WHITE), "tiff")
        self.build(pictures, said=["is 800 x 600, larger than the card (640 x 480): the card shows it, and every "
                                   "page with it, at 80% of its size",
                                   "page2.jpg is larger than a page on the right", "it would be 2400 x 1600; it is "
                                   "made 320 x 213", "Page3.tif is larger than a page on the left",
                                   "it would be 256 x 300; it is made 200 x 234"])

        # Scaled by 0.8: the 32-pixel frame shows at every edge; page 1 is 200 x
        # 300 at (120, 90) from the bottom-left, page 2 320 x 213 from the spine,
        # page 3 200 x 234 on the left. Points are (x, y from the top).
        opening = self.frame()
        self.frame_corners_red(opening, "the whole border is in the window")
        self.assert_colours(opening, [
            ("border inside the frame", 60, 240, BLUE), ("border above page 2", 480, 170, BLUE),
            ("page 1 lower-left", 121, 388, GREEN), ("page 1 upper-right", 318, 91, GREEN),
            ("page 2 at the spine", 322, 385, YELLOW), ("page 2 at the right edge", 637, 180, YELLOW),
            ("border left of page 1", 110, 240, BLUE), ("border below the spread", 240, 395, BLUE),
        ], "the first spread")
        spread = self.frame("--page", "2")
        self.assert_colours(spread, [
            ("page 3 lower-left", 121, 388, WHITE), ("page 3 upper-right", 318, 157, WHITE),
            ("border above page 3", 220, 150, BLUE), ("no page on the right", 480, 240, BLUE),
        ], "the second spread")
        for ms in ("250", "500", "750"):
            self.frame_corners_red(self.frame("--page", "2", "--turn", "forward", "--ms", ms),
                                   "the turning leaf stays inside the border at %s ms" % ms)

        x, card, errors, window = self.start_on_screen()
        self.screen_shows(x, self.expected_ppm())
        x.keys(window[0], "keydown", "Right", "sleep", "0.2", "keyup", "Right")
        self.screen_shows(x, self.expected_ppm("--page", "2"))
        self.quit_with_escape(x, card, errors, window)

    def test_2_a_4000x3000_border_beside_the_build_folder(self):
        pictures = os.path.join(self.root, "pictures-for-anna")
        os.makedirs(pictures)
        write_picture(os.path.join(pictures, "border.png"), 4000, 3000, framed(BLUE, RED, 200))
        write_picture(os.path.join(pictures, "page1.png"), 1500, 2250, flat(GREEN))
        write_picture(os.path.join(pictures, "page2.png"), 1500, 2250, flat(YELLOW))
        write_picture(os.path.join(pictures, "page3.png"), 1500, 2250, flat(WHITE))
        self.build(pictures, said=["is 4000 x 3000, larger than the card (640 x 480): the card shows it, and every "
                                   "page with it, at 16% of its size"])

        # Pages 240 x 360 at (80, 60).
        window = self.frame()
        self.frame_corners_red(window, "the whole border is in the window")
        points = [("left page", 82, 417, GREEN), ("left page at the spine", 318, 62, GREEN),
                  ("right page", 322, 417, YELLOW), ("right page's far edge", 558, 62, YELLOW),
                  ("border beside the spread", 60, 240, BLUE), ("border above", 320, 50, BLUE)]
        self.assert_colours(window, points, "in a window")
        fullscreen = self.frame("--fullscreen")
        self.frame_corners_red(fullscreen, "fullscreen")
        self.assert_colours(fullscreen, points, "fullscreen")

        # Alt+Enter on a screen that has a 640 x 480 mode: fullscreen, not
        # "Border image too large".
        x, card, errors, window = self.start_on_screen()
        self.screen_shows(x, self.expected_ppm())
        x.alt_enter(window[0])
        window = x.wait_window(TITLE, other_than=window[0])
        self.screen_shows(x, self.expected_ppm("--fullscreen"))
        self.assertIsNone(card.poll(), "the card ended on Alt+Enter")
        self.assertFalse([w for w in x.windows() if w[1] == "ERROR"], "a message box came up")
        self.quit_with_escape(x, card, errors, window)

    def test_3_a_2x1_border_two_pages_deep_inside_the_build_folder(self):
        pictures = os.path.join(self.tree, "friends", "anna")
        os.makedirs(pictures)
        write_picture(os.path.join(pictures, "Border.bmp"), 2, 1, halves(RED, BLUE), "bmp")
        write_picture(os.path.join(pictures, "page1.png"), 1, 1, flat(GREEN))
        write_picture(os.path.join(pictures, "page2.png"), 1, 1, flat(YELLOW))
        self.build(pictures, said=["the card enlarges it, and every page with it, 320 times", "fill the card above "
                                   "and below it", "2 of 5 pages"])

        # 640 x 320 in the middle, bands of the edge's average colour above and
        # below; the pages are 320 x 320 from (0, 80) and cover the border.
        band = (128, 0, 128)
        self.assert_colours(self.frame(), [
            ("band above", 4, 4, band), ("band above, right", 635, 79, band), ("band below", 4, 475, band),
            ("band below, right", 635, 400, band), ("left page", 4, 240, GREEN), ("left page at the spine", 318, 81, GREEN),
            ("right page", 635, 240, YELLOW), ("right page at the spine", 322, 398, YELLOW),
        ], "the only spread")

        # Two pages: three left out of five, and not a word about it on stderr,
        # from bookshot or from the card; asked for, the loader's lines are there.
        env = {k: v for k, v in os.environ.items() if k != "HAPPY_BIRTHDAY_DEBUG"}
        _, said = self.bookshot(env=env)
        self.assertEqual(said, "")
        _, said = self.bookshot(env=dict(env, HAPPY_BIRTHDAY_DEBUG="1"))
        self.assertEqual(said, "Error opening resource file with CxImage\n" * 3)
        x, card, errors, window = self.start_on_screen()
        self.screen_shows(x, self.expected_ppm())
        self.quit_with_escape(x, card, errors, window)

    def test_4_a_second_make_card_on_one_build_folder_waits_for_the_first(self):
        pictures = os.path.join(self.tree, "friends", "anna")
        converted = os.path.join(self.tree, "make-card", "pictures")
        # Another make-card holds the build folder.
        lock = open(os.path.join(self.tree, "make-card", "lock"), "w")
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = os.stat(converted).st_mtime_ns
        process = make_card(pictures, self.tree)
        try:
            first = process.stdout.readline()
            self.assertIn("another make-card is building in %s; waiting for it to finish" % self.tree, first)
            time.sleep(1.0)
            self.assertIsNone(process.poll())
            self.assertEqual(os.stat(converted).st_mtime_ns, before, "it went on while the other was building")
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)
            lock.close()
        out = first + process.communicate(timeout=1100)[0]
        self.assertEqual(process.returncode, 0, out)
        self.assertNotIn("CMake Error", out)
        self.assertNotEqual(os.stat(converted).st_mtime_ns, before)


if __name__ == "__main__":
    REPO, CARDPICTURES, card_e2e.XPROBE = sys.argv[1], sys.argv[2], sys.argv[3]
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    names = sys.argv[4:]
    for case in (RefusedLayouts, WhereTheCardGoes, OwnPlaces, Cards):
        suite.addTests(loader.loadTestsFromTestCase(case))
    if names:
        suite = unittest.TestSuite(t for t in suite if any(n in t.id() for n in names))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
