#!/usr/bin/env python3
"""scripts/build web always makes the whole page, in a fresh copy of the tree.

One copy of the source tree (no build folders), built as a new user builds it:

  1. the Linux tool the page needs (cardpictures) cannot be built (a compile
     error planted in it): scripts/build web ends non-zero, says which step
     failed, and writes no page;
  2. the fault taken out, scripts/build web ends 0: it has built the Linux
     tool in the copy's build/release and the page carries its book;
  3. each step that writes the page after linking (put_pictures.py,
     put_still.py, page_file.py, lift_program.py) and the Linux tool itself
     are dependencies of the page: with one of them newer, the build (asked
     what it would do) links and writes the page again; with none, it does
     nothing to the page;
  4. the book's own code changed (card_still.cpp newer): building again
     builds the tool again, and writes a new page.

Usage: web_build_test.py REPO [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing lands in the source folder
REPO = None

# The page's writers, and what each step's command line names.
PAGE_STEPS = ["platform/web/put_pictures.py", "platform/web/put_still.py", "platform/web/page_file.py",
              "platform/web/lift_program.py"]


def copy_tree(root):
    """The source tree as the checkout has it, without builds or outputs."""
    copy = os.path.join(root, "src")

    def skipped(folder, names):
        top = os.path.realpath(folder) == os.path.realpath(REPO)
        return [n for n in names if n in (".git", "__pycache__") or (top and n in ("build", "out"))]
    shutil.copytree(REPO, copy, symlinks=True, ignore=skipped)
    return copy


def run(args, cwd, timeout=900):
    # A share of the machine, not all of it: other tests run beside this one.
    env = dict(os.environ, CARD_JOBS=os.environ.get("CARD_JOBS", str(min(4, os.cpu_count() or 1))))
    env.pop("HAPPY_BIRTHDAY_DEBUG", None)
    done = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=timeout)
    return done.returncode, done.stdout


def newer(path):
    """Makes path newer than anything built so far; returns its old times."""
    kept = os.stat(path)
    later = time.time() + 5
    os.utime(path, (later, later))
    return kept.st_atime, kept.st_mtime


class WebBuildFromAFreshTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = os.path.realpath(tempfile.mkdtemp(prefix="card-web-build-"))
        cls.src = copy_tree(cls.root)
        cls.page = os.path.join(cls.src, "build", "web", "bin", "happy-birthday.html")
        cls.tool = os.path.join(cls.src, "build", "release", "bin", "cardpictures")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def build(self):
        # The page alone: the tests and the maker are not what is tried here.
        return run([os.path.join(self.src, "scripts", "build"), "web", "--target", "happy-birthday",
                    "-DCARD_TESTS=OFF"], self.src)

    def dry_run(self):
        """What the page's build would run now (make's commands, not run)."""
        return run(["cmake", "--build", os.path.join(self.src, "build", "web"), "--target", "happy-birthday",
                    "--", "-n"], self.src)[1]

    def assert_page_has_its_book(self):
        sys.path.insert(0, os.path.join(self.src, "platform", "web"))
        try:
            from page_file import STILL_BEGIN, STILL_END, find_section
        finally:
            sys.path.pop(0)
        with open(self.page, encoding="utf-8") as f:
            text = f.read()
        found = find_section(text, STILL_BEGIN, STILL_END)
        self.assertIsNotNone(found, "the page has no place for its book")
        self.assertIn('class="card-spread"', text[found[0]:found[1]], "the page was written without its book")

    def test_the_page_is_whole_or_not_written(self):
        source = os.path.join(self.src, "tools", "cardpictures", "cardpictures.cpp")
        with open(source) as f:
            kept = f.read()
        with self.subTest("the Linux tool cannot be built"):
            with open(source, "a") as f:
                f.write('\n#error "planted failure of the Linux tool"\n')
            status, out = self.build()
            self.assertNotEqual(status, 0, out)
            self.assertIn("planted failure of the Linux tool", out)
            self.assertIn("host-tools: building cardpictures", out)
            self.assertFalse(os.path.exists(self.page), "a page was written without the tool for its book\n" + out)
        with open(source, "w") as f:
            f.write(kept)

        with self.subTest("a fresh tree"):
            status, out = self.build()
            self.assertEqual(status, 0, out)
            self.assertNotIn("the page has no book", out)
            self.assertTrue(os.access(self.tool, os.X_OK), "the web build did not build " + self.tool)
            self.assert_page_has_its_book()

        if not os.path.exists(self.page):
            return  # said above
        with self.subTest("nothing changed"):
            out = self.dry_run()
            self.assertFalse("put_still.py" in out, "the page would be written again with nothing changed")

        for step in PAGE_STEPS + [self.tool]:
            with self.subTest("a newer " + os.path.basename(step)):
                path = step if os.path.isabs(step) else os.path.join(self.src, step)
                kept_times = newer(path)
                try:
                    out = self.dry_run()
                finally:
                    os.utime(path, kept_times)
                # The link, and every step that writes the page after it.
                for writer in ("put_pictures.py", "put_still.py", "lift_program.py"):
                    self.assertTrue(writer in out, "%s changed, and the page would not be written again"
                                    " (no %s in what the build would run)" % (step, writer))

        with self.subTest("the book's code changed"):
            before = os.stat(self.page)
            tool_before = os.stat(self.tool).st_mtime_ns
            newer(os.path.join(self.src, "tools", "cardpictures", "card_still.cpp"))
            status, out = self.build()
            self.assertEqual(status, 0, out)
            self.assertGreater(os.stat(self.tool).st_mtime_ns, tool_before, "the Linux tool was not built again")
            after = os.stat(self.page)
            self.assertNotEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns),
                                "the book's code changed, and the page was not written again")
            self.assert_page_has_its_book()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    REPO = os.path.realpath(sys.argv.pop(1))
    unittest.main()
