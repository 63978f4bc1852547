#!/usr/bin/env python3
"""scripts/run installs the card's own packages, and they are enough.

Usage: run_packages_test.py REPO

What scripts/run installs is scripts/install-deps without a group; it is
asked here as a machine without them would ask it (every package missing, not
root: it names what it would install). What the build scripts/run starts
needs is read from CMake itself: the tree configured as scripts/run builds it
(no tests, no benchmarks) with CMake's trace on, every find_package,
pkg_check_modules, find_library, find_path and find_program the tree's own
CMake files ran, and the Debian package that holds what each found (dpkg -S).

Each lookup the build requires must be met by a package on the list (or by one
that a package on the list depends on, or by an essential package), or a fresh
Debian stops at configure; and each package on the list must meet a lookup
(an optional one too), or be one of the
few the build needs without looking (the compiler, CMake, Mesa's drivers that
the card loads when it runs), or the list has grown what only the tests need.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = None

# Packages the build or the card needs without any CMake lookup finding them.
NEEDED_WITHOUT_A_LOOKUP = {
    "build-essential": "the C and C++ compilers and make, which CMake runs rather than looks for",
    "cmake": "CMake itself",
    "libgl1-mesa-dri": "Mesa's drivers, which the card's OpenGL loads when it runs",
}
LOOKUPS = ("find_package", "pkg_check_modules", "pkg_search_module", "find_library", "find_path", "find_program")


def run_list():
    """The packages scripts/install-deps (no group) would install on a machine that has none."""
    fake = tempfile.mkdtemp(prefix="card-run-packages-")
    try:
        for name, script in (("dpkg-query", "exit 1"), ("id", 'echo 1000')):
            with open(os.path.join(fake, name), "w") as f:
                f.write("#!/bin/sh\n" + script + "\n")
            os.chmod(os.path.join(fake, name), 0o755)
        env = dict(os.environ, PATH=fake + ":" + os.environ["PATH"])
        run = subprocess.run([os.path.join(REPO, "scripts", "install-deps")], env=env, capture_output=True,
                             text=True, timeout=60)
    finally:
        shutil.rmtree(fake)
    found = re.search(r"install-deps: these packages are missing: (.*)", run.stderr)
    if run.returncode != 1 or not found:
        raise AssertionError("install-deps did not name what it would install: %r" % (run.stdout + run.stderr))
    return found.group(1).split()


def configure():
    """The lookups the tree's CMake files ran, configured as scripts/run builds it: (file:line, command, args),
    and the cache."""
    build = tempfile.mkdtemp(prefix="card-run-configure-")
    try:
        trace = os.path.join(build, "trace.json")
        run = subprocess.run(["cmake", "-S", REPO, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DCARD_TESTS=OFF",
                              "-DCARD_BENCHMARKS=OFF", "--trace-format=json-v1", "--trace-expand",
                              "--trace-redirect=" + trace], capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            raise AssertionError("configure failed:\n" + run.stdout + run.stderr)
        source = os.path.realpath(REPO) + os.sep
        lookups = []
        with open(trace) as f:
            for line in f:
                event = json.loads(line)
                where = os.path.realpath(event.get("file", ""))
                if event.get("cmd", "").lower() in LOOKUPS and where.startswith(source):
                    lookups.append(("%s:%d" % (where[len(source):], event["line"]), event["cmd"].lower(),
                                    event["args"]))
        cache = {}
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(r"([A-Za-z0-9_]+):(FILEPATH|PATH|STRING)=(.*)", line.strip())
                if m:
                    cache[m.group(1)] = (m.group(2), m.group(3))
        return lookups, cache
    finally:
        shutil.rmtree(build, ignore_errors=True)


def owners_of(paths):
    """path -> the packages that hold it (with and without the merged /usr), in one dpkg-query."""
    forms = {p: (p, re.sub(r"^/usr/", "/", p), "/usr" + p) for p in paths}
    run = subprocess.run(["dpkg-query", "-S", *sorted({f for fs in forms.values() for f in fs})],
                         capture_output=True, text=True)
    held = {}
    for line in run.stdout.splitlines():
        if line.startswith(("diversion", "local diversion")) or ": " not in line:
            continue
        names, path = line.split(": ", 1)
        for name in names.split(","):
            held.setdefault(path.strip(), set()).add(name.split(":")[0].strip())
    return {p: set().union(*(held.get(f, set()) for f in fs)) for p, fs in forms.items()}


def found_paths(command, args, cache):
    """What one lookup found: files (and the folder of a CMake package file)."""
    if command in ("find_library", "find_path", "find_program"):
        value = cache.get(args[0], ("", ""))[1]
        return [value] if value and not value.endswith("NOTFOUND") else []
    if command in ("pkg_check_modules", "pkg_search_module"):
        keywords = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"}
        paths = []
        for module in args[1:]:
            if module in keywords:
                continue
            run = subprocess.run(["pkg-config", "--path", re.split(r"[<>=]", module)[0]], capture_output=True,
                                 text=True)
            paths += run.stdout.split() if run.returncode == 0 else []
        return paths
    name = args[0]
    if name == "PkgConfig":
        names = ["PKG_CONFIG_EXECUTABLE"]
    else:
        names = [key for key in cache if key.startswith((name + "_", name.upper() + "_"))]
    paths = []
    for key in names:
        kind, value = cache.get(key, ("", ""))
        if value.endswith("NOTFOUND") or not value.startswith("/"):
            continue
        # A header folder such as /usr/include belongs to every package; a
        # package's own CMake folder (NAME_DIR) and files name it.
        if kind == "FILEPATH" or key == name + "_DIR":
            paths.append(value)
    return paths


def depends(packages):
    """package -> the packages it depends on (one level), in one apt-cache call."""
    run = subprocess.run(["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
                          "--no-breaks", "--no-replaces", "--no-enhances", *packages], capture_output=True, text=True)
    found, current = {p: set() for p in packages}, None
    for line in run.stdout.splitlines():
        m = re.match(r"\s*\|?(?:Pre)?Depends: <?([^<>\s]+?)(?::any)?>?$", line)
        if m and current is not None:
            found[current].add(m.group(1))
        elif not line.startswith(" "):
            current = line.strip().strip("<>")
            found.setdefault(current, set())
    return found


def essential():
    run = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"], capture_output=True, text=True)
    return {line.split()[0] for line in run.stdout.splitlines() if line.endswith(" yes")}


@unittest.skipUnless(shutil.which("dpkg-query") and shutil.which("apt-cache") and shutil.which("pkg-config"),
                     "needs Debian's dpkg-query, apt-cache and pkg-config")
class RunPackages(unittest.TestCase):
    def test_the_run_list_meets_every_lookup_of_the_build_and_holds_nothing_more(self):
        packages = run_list()
        self.assertGreater(len(packages), 5, packages)
        lookups, cache = configure()
        self.assertTrue(any(command == "pkg_check_modules" for _, command, _ in lookups), lookups)
        given = essential()
        deps = depends(packages)
        meets = {p: {p} | deps.get(p, set()) for p in packages}
        reachable = set().union(*meets.values())
        found, required = {}, set()
        for where, command, args in lookups:
            if command == "find_package" and args[0] == "Threads":
                continue  # the C library's, with the compiler
            what = "%s(%s) at %s" % (command, " ".join(args), where)
            found[what] = found_paths(command, args, cache)
            if "REQUIRED" in args:
                required.add(what)
        held = owners_of({p for paths in found.values() for p in paths})
        used = set()
        for what, paths in found.items():
            holders = set().union(*(held[p] for p in paths))
            # A lookup without REQUIRED may find nothing: the build goes on
            # without it (bookshot without video). What it finds still counts
            # as looked for.
            used |= {p for p in packages if meets[p] & holders}
            if what not in required:
                continue
            with self.subTest(what):
                self.assertTrue(paths, "cannot tell what %s found" % what)
                self.assertTrue(holders, "no Debian package holds what %s found: %s" % (what, paths))
                self.assertTrue(holders & (reachable | given),
                                "the build's %s finds %s in %s, which scripts/run does not install"
                                % (what, paths, ", ".join(sorted(holders))))
        for package in packages:
            with self.subTest(package):
                self.assertTrue(package in used or package in NEEDED_WITHOUT_A_LOOKUP,
                                "scripts/run installs %s, which the card's build does not look for" % package)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: run_packages_test.py REPO [unittest arguments]", file=sys.stderr)
        sys.exit(2)
    REPO = sys.argv.pop(1)
    unittest.main()
