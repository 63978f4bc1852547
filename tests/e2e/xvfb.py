"""An X server of a test's own: Xvfb without a window manager.

Xvfb picks a free display number itself (-displayfd), so tests running in
parallel never collide; stop() kills the server and everything in its
session. The end-to-end tests and the soak tests both start theirs here.
"""
import os
import re
import signal
import subprocess
import time


class XvfbError(RuntimeError):
    """The server could not be started, or a command against it failed."""


class Xvfb:
    """Xvfb with one screen of the given geometry, e.g. "640x480x24"."""

    def __init__(self, screen):
        self.screen = screen
        width, height = screen.split("x")[:2]
        self.width, self.height = int(width), int(height)
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 60
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            self.stop()
            raise XvfbError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, check=True, timeout=60):
        """Runs a command against this server; XvfbError when check and it fails."""
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise XvfbError("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
        return result

    def windows(self):
        """(id, name, class, width, height, x, y) of every top-level window."""
        out = self.run("xwininfo", "-root", "-children").stdout
        found = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "(.*?)": \((.*?)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if m:
                found.append((m.group(1), m.group(2), m.group(3), int(m.group(4)), int(m.group(5)),
                              int(m.group(6)), int(m.group(7))))
        return found

    def viewable(self, window_id):
        return "IsViewable" in self.run("xwininfo", "-id", window_id, check=False).stdout

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
