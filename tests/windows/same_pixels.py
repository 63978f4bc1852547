#!/usr/bin/env python3
"""The Windows rgbdump.exe (under Wine) and the Linux rgbdump give the same
bytes for the same pictures: the card's six pictures and every file of
tests/data at their own size, and one picture of each format fitted into an
odd box. Same PPM on stdout
byte for byte, same exit code, same message on stderr (whose lines end in
CR LF on Windows). So the Windows card decodes with the same libraries, built
the same way, and writes its output in binary mode.

Usage: same_pixels.py LINUX_RGBDUMP WINDOWS_RGBDUMP WINE_RUN DATA_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

PICTURE_IDS = ["112", "113", "114", "115", "110", "111"]
BOX = ["37", "23"]  # odd edges: the picture is resampled and placed on black
BOXED = ["rgb_gamma.png", "progressive.jpg", "deflate.tif", "rle8.bmp"]


def windows_path(path):
    # The prefix maps drive Z: to the root of this machine.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def cases_for(data_dir):
    """rgbdump's arguments for every case (the web build's test shares them)."""
    cases = [["--resource", i] for i in PICTURE_IDS] + [["--resource", "112"] + BOX]
    for name in sorted(os.listdir(data_dir)):
        if name.endswith(".py"):
            continue
        path = os.path.join(data_dir, name)
        cases.append([path])
        if name in BOXED:
            cases.append([path] + BOX)
    return cases


def main():
    linux_rgbdump, windows_rgbdump, wine_run, data_dir = sys.argv[1:5]
    if not os.access(linux_rgbdump, os.X_OK):
        print("same_pixels: no Linux rgbdump at %s (build it first: scripts/build release)" % linux_rgbdump)
        return 1
    cases = cases_for(data_dir)

    scratch = tempfile.mkdtemp(prefix="card-same-pixels-")
    try:
        # Each Windows run's output goes to files, not pipes: a Wine server
        # that the first run starts inherits its output, and would hold a
        # pipe open for seconds after the program ended.
        statuses = []
        for n, args in enumerate(cases):
            win_args = [windows_path(a) if os.path.isabs(a) else a for a in args]
            with open(os.path.join(scratch, "out%d" % n), "wb") as out, \
                    open(os.path.join(scratch, "err%d" % n), "wb") as err:
                run = subprocess.run([wine_run, windows_rgbdump] + win_args, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err, timeout=120)
            statuses.append(run.returncode)

        failures = []
        for n, args in enumerate(cases):
            linux = subprocess.run([linux_rgbdump] + args, capture_output=True, timeout=120)
            label = " ".join(os.path.basename(a) for a in args)
            with open(os.path.join(scratch, "out%d" % n), "rb") as f:
                out = f.read()
            with open(os.path.join(scratch, "err%d" % n), "rb") as f:
                err = f.read().replace(b"\r\n", b"\n")
            status = statuses[n]
            if status != linux.returncode:
                failures.append("%s: exit code %d on Windows, %d on Linux" % (label, status, linux.returncode))
            if out != linux.stdout:
                failures.append("%s: %d bytes on Windows differ from %d bytes on Linux"
                                % (label, len(out), len(linux.stdout)))
                if not out.startswith(b"P6"):
                    failures.append("  Windows wrote %r" % out[:200])
            if err != linux.stderr:
                failures.append("%s: stderr %r on Windows, %r on Linux" % (label, err, linux.stderr))
        decoded = sum(1 for n in range(len(cases))
                      if os.path.getsize(os.path.join(scratch, "out%d" % n)) > 0)
        print("same_pixels: %d cases, %d decoded, %d differences" % (len(cases), decoded, len(failures)))
        for failure in failures:
            print("  " + failure)
        if decoded < len(PICTURE_IDS) + 1:
            print("same_pixels: the card's own pictures did not decode")
            return 1
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
