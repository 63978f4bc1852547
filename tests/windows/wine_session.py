"""A Wine of a test's own, on the test's own X server.

Wine keeps one server process per prefix, and the first program that starts in
it reads the screen's size and modes from its X display and keeps them for
every later program of that prefix. Tests on different screens (1024x768 for
the refused fullscreen, 640x480 for the switches) therefore each get a prefix
of their own: a copy of the build's prefix in which the large, never-written
folders of system files are hard links, so a copy costs a second or two. Its
server is started here with its output detached (a server started by the
program under test would keep the test's output pipe open), and stopped, with
the prefix removed, when the test ends.
"""
import os
import shutil
import subprocess
import tempfile

# Folders of the prefix that Wine only reads: linked, not copied.
LINKED = {os.path.join("drive_c", "windows", name) for name in ("system32", "syswow64", "winsxs")}

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def copy_prefix(template, target):
    """Copies a prefix, linking the files of the read-only system folders."""
    linked = tuple(os.path.join(template, name) + os.sep for name in LINKED)

    def copy(source, destination):
        if source.startswith(linked):
            os.link(source, destination)
        else:
            shutil.copy2(source, destination)

    shutil.copytree(template, target, symlinks=True, copy_function=copy)


class WineSession:
    """Wine for one test: env has WINEPREFIX and DISPLAY set for programs."""

    def __init__(self, template, display_env):
        if not os.path.exists(os.path.join(template, "system.reg")):
            # The build's prefix, made as the other Windows tests make it.
            make = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine-prefix")
            subprocess.run(["flock", template + ".lock", make, template], check=True, timeout=600, **QUIET)
        # Beside the template, so that the links stay on one file system.
        scratch = os.path.join(os.path.dirname(os.path.abspath(template)), "wine-tests")
        os.makedirs(scratch, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="card-wine-", dir=scratch)
        self.prefix = os.path.join(self.folder, "prefix")
        copy_prefix(template, self.prefix)
        self.env = dict(display_env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=60, **QUIET)
        # The first program brings up Wine's own helpers on this display.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, timeout=120, **QUIET)

    def windows_path(self, path):
        """A path of this machine as Windows programs in the prefix see it."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def start(self, program, *args):
        """Starts a Windows program; its output goes to the returned files."""
        out = tempfile.TemporaryFile(dir=self.folder)
        err = tempfile.TemporaryFile(dir=self.folder)
        process = subprocess.Popen(["wine", program, *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err)
        return process, out, err

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **QUIET)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **QUIET)
        shutil.rmtree(self.folder, ignore_errors=True)
