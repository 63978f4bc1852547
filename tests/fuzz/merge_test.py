#!/usr/bin/env python3
"""scripts/fuzz never puts its seeds (the fixtures of tests/data and the
regression files) into the tree's corpus: they are in the tree already, under
their own names, and the corpus is what the runs added to them.

Usage: merge_test.py REPO

The tree's corpus is checked as it is. Then scripts/fuzz runs, unseeded (a run
that writes the corpus), in a copy of its part of the tree, with a stand-in for
clang (CXX_FUZZ) whose "fuzzers" keep libFuzzer's contract for the folders
they are given: a run writes what it finds into the first folder; -merge=1
keeps the first folder's files and adds, named by their SHA-1, the inputs of
the others that it does not hold yet; -runs=0 reads and says INITED. So the
test takes a second, builds nothing, and holds whatever number of processes
scripts/fuzz runs.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = None


def formats():
    """The formats scripts/fuzz fuzzes, as it lists them."""
    with open(os.path.join(REPO, "scripts", "fuzz")) as f:
        found = re.search(r"^formats=\(([^)]*)\)", f.read(), re.M)
    return found.group(1).split()

# The stand-in compiler: "-o TARGET" is written, a fuzzer where TARGET is
# build/fuzz/fuzz_FORMAT, an empty object otherwise.
COMPILER = r'''#!/usr/bin/env python3
import os, sys
target = sys.argv[sys.argv.index("-o") + 1]
with open(target, "w") as f:
    if os.path.basename(target).startswith("fuzz_"):
        f.write(open(os.environ["CARD_TEST_FAKE_FUZZER"]).read())
os.chmod(target, 0o755)
'''

FUZZER = r'''#!/usr/bin/env python3
import hashlib, os, sys
folders = [a for a in sys.argv[1:] if not a.startswith("-")]
flags = [a for a in sys.argv[1:] if a.startswith("-")]
def inputs(folder):
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, n))]
def content(path):
    with open(path, "rb") as f:
        return f.read()
if "-merge=1" in flags:
    first = folders[0]
    held = {content(p) for p in inputs(first)}
    for folder in folders[1:]:
        for path in inputs(folder):
            data = content(path)
            if data not in held:
                held.add(data)
                with open(os.path.join(first, hashlib.sha1(data).hexdigest()), "wb") as f:
                    f.write(data)
    print("MERGE-OUTER: done")
elif "-runs=0" in flags:
    count = sum(len(inputs(f)) for f in folders)
    print("#%d\tINITED cov: 10 ft: 20 corp: %d/1Kb exec/s: 0 rss: 30Mb" % (count, count))
else:
    # One new input, found in this run.
    name = os.path.basename(sys.argv[0])
    with open(os.path.join(folders[0], "new-" + name), "wb") as f:
        f.write(b"found by " + name.encode())
    print("#100\tDONE   cov: 10 ft: 20 corp: 3/1Kb exec/s: 100 rss: 30Mb")
    print("stat::number_of_executed_units: 100")
    print("stat::average_exec_per_sec: 100")
'''


def digests(folder):
    """SHA-1 -> name of each file in a folder."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                found[hashlib.sha1(f.read()).hexdigest()] = name
    return found


def seed_digests(root):
    """SHA-1 -> name of every file a fuzzer may start from: the fixtures, the
    regressions and the seeds of the formats that have their own."""
    folders = [os.path.join(root, "tests", "data"), os.path.join(root, "tests", "fuzz", "regressions")]
    own = os.path.join(root, "tests", "fuzz", "seeds")
    if os.path.isdir(own):
        folders += [os.path.join(own, f) for f in os.listdir(own)]
    seeds = {}
    for folder in folders:
        for digest, name in digests(folder).items():
            if name != "README.md":
                seeds[digest] = name
    return seeds


class SeedsStayOut(unittest.TestCase):
    def test_the_trees_corpus_holds_no_seed(self):
        seeds = seed_digests(REPO)
        self.assertTrue(seeds)
        for format in formats():
            if not os.path.isdir(os.path.join(REPO, "tests", "fuzz", "corpus", format)):
                continue  # a format no run has merged into the tree yet
            with self.subTest(format):
                corpus = os.path.join(REPO, "tests", "fuzz", "corpus", format)
                found = {name: seeds[d] for d, name in digests(corpus).items() if d in seeds}
                self.assertEqual(found, {}, "corpus files with the bytes of a seed")

    def test_a_run_merges_what_it_found_and_leaves_the_seeds_out(self):
        root = tempfile.mkdtemp(prefix="card-fuzz-merge-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(REPO, "scripts", "fuzz"), os.path.join(root, "scripts", "fuzz"))
        libs = os.path.join(root, "libs")
        os.makedirs(os.path.join(libs, "lib", "pkgconfig"))
        with open(os.path.join(libs, "lib", "pkgconfig", "sdl2.pc"), "w") as f:
            f.write("Name: sdl2\nDescription: a stand-in\nVersion: 2.26.5\nCflags:\nLibs:\n")
        with open(os.path.join(root, "scripts", "fuzz-libs"), "w") as f:
            f.write("#!/bin/sh\necho %s\n" % libs)
        os.chmod(os.path.join(root, "scripts", "fuzz-libs"), 0o755)
        os.makedirs(os.path.join(root, "tests", "fuzz"))
        shutil.copytree(os.path.join(REPO, "tests", "data"), os.path.join(root, "tests", "data"))
        for folder in ("regressions", "seeds"):
            if os.path.isdir(os.path.join(REPO, "tests", "fuzz", folder)):
                shutil.copytree(os.path.join(REPO, "tests", "fuzz", folder), os.path.join(root, "tests", "fuzz", folder))
        shutil.copy(os.path.join(REPO, "tests", "lsan.supp"), os.path.join(root, "tests", "lsan.supp"))
        earlier = {}
        fuzzed = formats()
        self.assertGreaterEqual(len(fuzzed), 4, fuzzed)
        for format in fuzzed:
            shutil.copy(os.path.join(REPO, "tests", "fuzz", format + ".dict"), os.path.join(root, "tests", "fuzz"))
            corpus = os.path.join(root, "tests", "fuzz", "corpus", format)
            os.makedirs(corpus)
            data = b"an earlier run's " + format.encode()
            earlier[format] = hashlib.sha1(data).hexdigest()
            with open(os.path.join(corpus, earlier[format]), "wb") as f:
                f.write(data)
        with open(os.path.join(root, "tests", "fuzz", "corpus", "runs"), "w") as f:
            f.write("".join("%s 1000\n" % format for format in fuzzed))
        for name, text in (("clang++", COMPILER), ("fuzzer", FUZZER)):
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(root, name), 0o755)
        env = dict(os.environ, CXX_FUZZ=os.path.join(root, "clang++"),
                   CARD_TEST_FAKE_FUZZER=os.path.join(root, "fuzzer"), TMPDIR=root)
        env.pop("CARD_FUZZ_SEED", None)
        run = subprocess.run([os.path.join(root, "scripts", "fuzz"), "4"], cwd=root, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout)
        seeds = seed_digests(root)
        for format in fuzzed:
            with self.subTest(format):
                corpus = digests(os.path.join(root, "tests", "fuzz", "corpus", format))
                self.assertEqual({name: seeds[d] for d, name in corpus.items() if d in seeds}, {},
                                 "the run put seeds into the corpus:\n" + run.stdout)
                found = hashlib.sha1(b"found by fuzz_" + format.encode()).hexdigest()
                self.assertEqual(sorted(corpus), sorted([earlier[format], found]), run.stdout)
        with open(os.path.join(root, "tests", "fuzz", "corpus", "runs")) as f:
            self.assertEqual(f.read().split(), [w for format in fuzzed for w in (format, "1100")])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: merge_test.py REPO [unittest arguments]", file=sys.stderr)
        sys.exit(2)
    REPO = sys.argv.pop(1)
    unittest.main()
