#!/usr/bin/env python3
"""The card's Debian package, judged as Debian judges a package, then used.

ContentsTest and JudgesTest read the .deb file only: what it holds, with
which owners and modes, its control fields against the program's libraries,
its documents, and the verdicts of lintian, appstreamcli and
desktop-file-validate. InstallTest changes the machine: as root it installs
the package with apt-get (which pulls its dependencies), starts
`happy-birthday` by name on an X server of its own, quits it with Escape,
then removes and purges the package and whatever the install pulled in, even
when a check fails or the test is stopped by a signal. It refuses to run
where happy-birthday is installed already or another happy-birthday comes
first on the PATH: it never removes a user's installation.

Usage: deb_test.py PACKAGE.deb [unittest arguments, e.g. JudgesTest]
"""
import gzip
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import xvfb  # noqa: E402

PACKAGE = None  # the .deb under test, an absolute path
NAME = "happy-birthday"
TITLE = "Happy Birthday!"
DOC = "usr/share/doc/happy-birthday/"
# Every file the package holds, with its mode; the metadata's name is
# completed from its id. Anything else in the package is a fault (a file of
# the build tree, an install rule gone astray).
FILES = {
    "usr/bin/happy-birthday": 0o755,
    "usr/share/applications/happy-birthday.desktop": 0o644,
    "usr/share/icons/hicolor/256x256/apps/happy-birthday.png": 0o644,
    "usr/share/man/man6/happy-birthday.6.gz": 0o644,
    "usr/share/metainfo/{id}.metainfo.xml": 0o644,
    DOC + "copyright": 0o644,
    DOC + "changelog.Debian.gz": 0o644,
    "usr/share/lintian/overrides/happy-birthday": 0o644,
}
# Files installed as they are in the tree, byte for byte.
SAME_AS_TREE = {
    "usr/share/applications/happy-birthday.desktop": "desktop/happy-birthday.desktop",
    "usr/share/icons/hicolor/256x256/apps/happy-birthday.png": "desktop/happy-birthday.png",
    "usr/share/metainfo/{id}.metainfo.xml": "desktop/happy-birthday.metainfo.xml",
    DOC + "copyright": "desktop/copyright",
}
# Compressed as Debian has them (gzip -9n), each from its file in the tree.
COMPRESSED = {
    "usr/share/man/man6/happy-birthday.6.gz": "desktop/happy-birthday.6",
    DOC + "changelog.Debian.gz": "desktop/changelog",
}
# Libraries the program needs that no link of it names: SDL opens the OpenGL
# window-system library itself when it makes the window.
LOADED_AT_RUN_TIME = ["libGL.so.1"]
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=900", "-y", "-q"]
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 60


def run(*args, check=True, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                       result.stdout, result.stderr))
    return result


def metainfo_id(path):
    return ET.parse(path).getroot().findtext("id")


def deb822(text):
    """The paragraphs of a Debian control-style file, each a dict of fields
    (continuation lines joined with newlines, field names as written)."""
    paragraphs, fields, last = [], {}, None
    for line in text.splitlines():
        if not line.strip():
            if fields:
                paragraphs.append(fields)
            fields, last = {}, None
        elif line[0] in " \t":
            if last is None:
                raise AssertionError("a continuation line with no field: %r" % line)
            fields[last] += "\n" + line.strip()
        else:
            key, sep, value = line.partition(":")
            if not sep:
                raise AssertionError("not a field: %r" % line)
            last = key
            fields[key] = value.strip()
    if fields:
        paragraphs.append(fields)
    return paragraphs


class Unpacked:
    """The package unpacked once for every test of this file."""
    folder = None
    members = None
    id = None

    @classmethod
    def get(cls):
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="card-deb-")
            run("dpkg-deb", "-x", PACKAGE, cls.folder)
            tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", PACKAGE], capture_output=True, check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(tar)) as t:
                cls.members = {m.name[2:] if m.name.startswith("./") else m.name: m for m in t.getmembers()}
            found = [n for n in cls.members if n.startswith("usr/share/metainfo/") and cls.members[n].isfile()]
            cls.id = metainfo_id(os.path.join(cls.folder, found[0])) if len(found) == 1 else None
        return cls

    @classmethod
    def path(cls, name):
        return os.path.join(cls.get().folder, name.format(id=cls.get().id))

    @classmethod
    def remove(cls):
        if cls.folder is not None:
            shutil.rmtree(cls.folder, ignore_errors=True)


def expected_files():
    pkg = Unpacked.get()
    return {name.format(id=pkg.id): mode for name, mode in FILES.items()}


def control(field):
    return run("dpkg-deb", "-f", PACKAGE, field).stdout.strip()


class ContentsTest(unittest.TestCase):
    def test_the_files_their_owners_and_modes(self):
        pkg = Unpacked.get()
        self.assertIsNotNone(pkg.id, "the package holds no single metadata file with an <id>")
        files = expected_files()
        # The folders are the files' own: no empty ones. (The root, ".", may
        # be listed or not.)
        wanted_dirs = set()
        for name in files:
            parts = name.split("/")
            wanted_dirs.update("/".join(parts[:i]) for i in range(1, len(parts)))
        found_files, found_dirs = {}, set()
        for name, m in pkg.members.items():
            with self.subTest(entry=name):
                self.assertEqual((m.uid, m.gid, m.uname, m.gname), (0, 0, "root", "root"))
                if m.isdir():
                    found_dirs.add(name)
                    self.assertEqual(m.mode, 0o755)
                elif m.isfile():
                    found_files[name] = m.mode
                else:
                    self.fail("neither a file nor a directory (a link, a device)")
        self.assertEqual({n: oct(m) for n, m in found_files.items()}, {n: oct(m) for n, m in files.items()})
        self.assertEqual(found_dirs - {"."}, wanted_dirs)

    def test_files_installed_as_the_tree_has_them(self):
        for name, source in list(SAME_AS_TREE.items()) + list(COMPRESSED.items()):
            with self.subTest(file=name):
                with open(os.path.join(SOURCE, source), "rb") as f:
                    tree = f.read()
                with open(Unpacked.path(name), "rb") as f:
                    packed = f.read()
                if name in COMPRESSED:
                    # gzip -9n: no name (flag bit 3), no time stamp, the
                    # best compression's marker (extra flags 2).
                    self.assertEqual(packed[:3], b"\x1f\x8b\x08")
                    self.assertEqual(packed[3] & 0x08, 0, "the original file name is stored")
                    self.assertEqual(packed[4:8], b"\0\0\0\0", "a time stamp is stored")
                    self.assertEqual(packed[8], 2, "not compressed with -9")
                    packed = gzip.decompress(packed)
                self.assertEqual(packed, tree)

    def test_nothing_names_the_build_tree(self):
        """No file holds the path of the tree it was built from (a run path,
        a source file name, a generated file that kept its folder)."""
        needle = SOURCE.encode()
        pkg = Unpacked.get()
        for name in sorted(n for n, m in pkg.members.items() if m.isfile()):
            with self.subTest(file=name):
                with open(Unpacked.path(name), "rb") as f:
                    data = f.read()
                if name.endswith(".gz"):
                    data = gzip.decompress(data)
                self.assertNotIn(needle, data)

    def test_the_program_is_stripped_and_hardened(self):
        program = Unpacked.path("usr/bin/happy-birthday")
        sections = run("readelf", "-SW", program).stdout
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_", sections)
        self.assertNotIn(".comment", sections)
        dynamic = run("readelf", "-dW", program).stdout
        self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")
        headers = run("readelf", "-lW", program).stdout
        self.assertIn("GNU_RELRO", headers)
        self.assertIn("Position-Independent Executable", headers)

    def test_depends_on_the_package_of_every_library_it_needs(self):
        """Each library the program is linked with, and the ones opened for it
        at run time, belongs to a package the control file depends on."""
        depends = {re.split(r"[\s(:]", d.strip())[0] for d in control("Depends").replace("|", ",").split(",")}
        program = Unpacked.path("usr/bin/happy-birthday")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-dW", program).stdout)
        self.assertIn("libSDL2-2.0.so.0", needed)
        cache = run("ldconfig", "-p").stdout
        for soname in needed + LOADED_AT_RUN_TIME:
            with self.subTest(library=soname):
                paths = re.findall(r"^\s*%s \(libc6,x86-64[^)]*\) => (\S+)$" % re.escape(soname), cache, re.M)
                self.assertTrue(paths, "not installed on this machine: %s" % soname)
                # /lib is /usr/lib: dpkg knows the file by the name its package gave it.
                path = paths[0]
                other = path[4:] if path.startswith("/usr/") else "/usr" + path
                found = run("dpkg", "-S", path, check=False)
                if found.returncode != 0:
                    found = run("dpkg", "-S", other)
                owner = found.stdout.split(":")[0]
                self.assertIn(owner, depends)

    def test_control_fields_agree_with_the_changelog_and_metadata(self):
        """The package's name and version are the newest changelog entry's,
        its upstream part the metadata's newest release and the manual page's,
        its file named by them."""
        with gzip.open(Unpacked.path(DOC + "changelog.Debian.gz"), "rt", encoding="utf-8") as f:
            top = re.match(r"(\S+) \((\S+)-([^-\s]+)\) \S+; urgency=\S+$", f.readline().rstrip("\n"))
        self.assertIsNotNone(top, "the changelog's first line is not an entry's heading")
        package, upstream, revision = top.groups()
        self.assertEqual((control("Package"), package), (NAME, NAME))
        self.assertEqual(control("Version"), "%s-%s" % (upstream, revision))
        self.assertEqual(control("Architecture"), "amd64")
        self.assertEqual(os.path.basename(PACKAGE), "%s_%s-%s_amd64.deb" % (NAME, upstream, revision))
        root = ET.parse(Unpacked.path("usr/share/metainfo/{id}.metainfo.xml")).getroot()
        self.assertEqual(root.find("releases/release").get("version"), upstream)
        with gzip.open(Unpacked.path("usr/share/man/man6/happy-birthday.6.gz"), "rt", encoding="utf-8") as f:
            title = re.search(r'^\.TH \S+ 6 \S+ "([^"]*)"', f.read(), re.M)
        self.assertEqual(title and title.group(1), "%s %s" % (NAME, upstream), "the manual page's version")
        self.assertEqual(control("Homepage"), root.findtext("url[@type='homepage']"))

    def test_copyright_is_machine_readable(self):
        with open(Unpacked.path(DOC + "copyright"), encoding="utf-8") as f:
            paragraphs = deb822(f.read())
        header, rest = paragraphs[0], paragraphs[1:]
        self.assertEqual(header.get("Format"), DEP5_FORMAT)
        files = [p for p in rest if "Files" in p]
        self.assertTrue(files and files[0]["Files"] == "*", "the first Files paragraph does not cover *")
        texts = {p["License"].split("\n")[0]: p for p in rest if "Files" not in p and "License" in p}
        for p in files:
            with self.subTest(files=p["Files"]):
                self.assertTrue(p.get("Copyright"))
                name, _, text = p["License"].partition("\n")
                self.assertTrue(text or texts.get(name, {}).get("License", "").count("\n"),
                                "licence %r has no text" % name)
        root = ET.parse(Unpacked.path("usr/share/metainfo/{id}.metainfo.xml")).getroot()
        self.assertEqual(root.findtext("project_license"), files[0]["License"].split("\n")[0])


class JudgesTest(unittest.TestCase):
    def install_doc_section(self):
        with open(os.path.join(SOURCE, "docs", "install.md"), encoding="utf-8") as f:
            readme = f.read()
        m = re.search(r"^## Install it\n(.*?)(?=^## |\Z)", readme, re.S | re.M)
        self.assertIsNotNone(m, "docs/install.md has no \"Install it\" section")
        return m.group(1)

    def test_lintian_finds_no_error_or_warning(self):
        """No error or warning; each information-level or pedantic tag left,
        and each tag the package overrides, is named in docs/install.md's
        "Install it", which says why it stays."""
        result = run("lintian", "--display-info", "--pedantic", "--show-overrides", "--tag-display-limit", "0",
                     PACKAGE, check=False)
        tags = re.findall(r"^([A-Z]): (\S+): (\S+)", result.stdout, re.M)
        self.assertEqual([t for t in tags if t[0] not in "IPON"], [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The package overrides one tag: its line shows that lintian read the package.
        self.assertIn(("O", NAME, "initial-upload-closes-no-bugs"), tags, result.stdout)
        section = self.install_doc_section()
        for level, _, tag in tags:
            with self.subTest(tag=tag):
                self.assertIn("`%s`" % tag, section, "lintian's %s tag %s is not explained in docs/install.md" % (level, tag))

    def test_appstream_metadata_validates_and_points_at_what_the_package_holds(self):
        pkg = Unpacked.get()
        path = Unpacked.path("usr/share/metainfo/{id}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", path, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ET.parse(path).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        for tag in ("name", "summary", "description", "metadata_license", "project_license", "developer_name"):
            with self.subTest(element=tag):
                self.assertTrue(root.find(tag) is not None and "".join(root.find(tag).itertext()).strip())
        self.assertIn("usr/share/applications/" + root.findtext("launchable[@type='desktop-id']"), pkg.members)
        self.assertEqual(root.find("content_rating").get("type"), "oars-1.1")
        self.assertIn("bin/" + root.findtext("provides/binary"), [n[4:] for n in pkg.members])
        # The screenshot is a picture of the tree, published beside the homepage.
        image = root.findtext("screenshots/screenshot[@type='default']/image")
        homepage = root.findtext("url[@type='homepage']")
        self.assertTrue(image.startswith(homepage + "/"), image)
        self.assertTrue(os.path.isfile(os.path.join(SOURCE, image[len(homepage) + 1:])), image)

    def test_menu_entry_validates_and_names_the_program_and_icon(self):
        pkg = Unpacked.get()
        path = Unpacked.path("usr/share/applications/happy-birthday.desktop")
        result = run("desktop-file-validate", path, check=False)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(path, encoding="utf-8") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertIn("usr/bin/" + entry["Exec"].split()[0], pkg.members)
        self.assertIn("usr/share/icons/hicolor/256x256/apps/%s.png" % entry["Icon"], pkg.members)


def package_state(name):
    """dpkg's two-letter state of a package ("ii", "rc", ...), or "" if dpkg does not know it."""
    result = run("dpkg-query", "-W", "-f", "${db:Status-Abbrev}", name, check=False)
    return result.stdout.strip() if result.returncode == 0 else ""


class Stopped(BaseException):
    """A signal asked the test to end: the package is removed first."""


def stop(signum, frame):
    raise Stopped("stopped by signal %d" % signum)


class InstallTest(unittest.TestCase):
    def apt(self, *args, check=True):
        return run(*APT, *args, check=check, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    def test_installed_started_by_name_then_removed_without_a_trace(self):
        self.assertEqual(os.geteuid(), 0, "installing a package needs root")
        state = package_state(NAME)
        self.assertIn(state[1:2], ("", "n"),
                      "%s is installed on this machine (%s): this test does not remove a user's "
                      "installation; remove it (apt-get purge %s) and run the test again" % (NAME, state, NAME))
        other = shutil.which(NAME)
        self.assertIsNone(other, "%s is on the PATH already (%s, from `cmake --install`?): the test would "
                                 "start that one instead of the package's" % (NAME, other))
        files = sorted("/" + name for name in expected_files())
        pulled = [NAME]
        handlers = {s: signal.signal(s, stop) for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)}
        try:
            result = self.apt("install", "--no-install-recommends", PACKAGE, check=False)
            # What apt-get installed besides the package, from its own report.
            new = re.search(r"^The following NEW packages will be installed:\n((?:  .*\n)+)", result.stdout, re.M)
            pulled = sorted(set((new.group(1).split() if new else []) + [NAME]))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(package_state(NAME), "ii")
            for path in files:
                self.assertTrue(os.path.isfile(path), path)
            self.assertEqual(shutil.which(NAME), "/usr/bin/" + NAME)
            self.start_and_quit_with_escape()

            self.apt("remove", NAME)
            self.assertIn(package_state(NAME)[1:2], ("", "n", "c"))
            left = [p for p in files + ["/" + DOC.rstrip("/")] if os.path.lexists(p)]
            self.assertEqual(left, [], "files left behind by apt-get remove")
            # The package has no configuration files, so dpkg forgets it on
            # removal; should it keep any, a purge must end that too.
            if package_state(NAME):
                self.apt("purge", NAME)
            self.assertIn(package_state(NAME), ("", "un", "pn"))
        finally:
            # The machine as it was: the package and what it pulled in purged.
            left = [p for p in pulled if package_state(p) not in ("", "un", "pn")]
            if left:
                self.apt("purge", *left)
            for s, h in handlers.items():
                signal.signal(s, h)
        self.assertEqual([p for p in pulled if package_state(p) not in ("", "un", "pn")], [])

    def start_and_quit_with_escape(self):
        x = xvfb.Xvfb("1024x768x24")
        try:
            with tempfile.TemporaryFile() as stderr:
                card = subprocess.Popen([NAME], env=x.env, stdout=subprocess.DEVNULL, stderr=stderr,
                                        start_new_session=True)
                try:
                    window = self.wait_window(x)
                    x.run("xdotool", "windowfocus", "--sync", window, check=False)
                    # Escape acts while it is down: it is held until the card has ended.
                    x.run("xdotool", "keydown", "Escape")
                    try:
                        status = card.wait(timeout=EXIT_TIMEOUT)
                    finally:
                        x.run("xdotool", "keyup", "Escape", check=False)
                finally:
                    if card.poll() is None:
                        os.killpg(card.pid, signal.SIGKILL)
                        card.wait()
                stderr.seek(0)
                self.assertEqual((status, stderr.read().decode(errors="replace")), (0, ""))
        finally:
            x.stop()

    def wait_window(self, x):
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            for w in x.windows():
                if w[1] == TITLE and x.viewable(w[0]):
                    return w[0]
            time.sleep(0.05)
        raise AssertionError("no window %r appeared; windows: %r" % (TITLE, x.windows()))


if __name__ == "__main__":
    if len(sys.argv) < 2 or not sys.argv[1].endswith(".deb"):
        raise SystemExit("usage: deb_test.py PACKAGE.deb [unittest arguments]")
    PACKAGE = os.path.abspath(sys.argv[1])
    if not os.path.isfile(PACKAGE):
        raise SystemExit("deb_test.py: no such package: %s" % sys.argv[1])
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
    finally:
        Unpacked.remove()
