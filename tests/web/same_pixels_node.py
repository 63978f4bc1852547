#!/usr/bin/env python3
"""rgbdump built for the web, run under node, and the Linux rgbdump give the
same bytes for the same pictures: the cases of the Windows check (the card's
six pictures, every file of tests/data at its own size, one picture of each
format fitted into an odd box). Same PPM on stdout byte for byte, same exit
code, same message on stderr. So the web card decodes with the same
libraries, built the same way, and its output reaches the real files.

Usage: same_pixels_node.py LINUX_RGBDUMP WEB_RGBDUMP_JS NODE_RUN DATA_DIR
NODE_RUN runs a program built for the web (cmake/emscripten-node).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import same_pixels  # noqa: E402  (the shared list of cases)
import subprocess  # noqa: E402


def main():
    linux_rgbdump, web_rgbdump, node_run, data_dir = sys.argv[1:5]
    if not os.access(linux_rgbdump, os.X_OK):
        print("same_pixels_node: no Linux rgbdump at %s (build it first: scripts/build release)" % linux_rgbdump)
        return 1
    cases = same_pixels.cases_for(data_dir)
    failures = []
    decoded = 0
    for args in cases:
        label = " ".join(os.path.basename(a) for a in args)
        linux = subprocess.run([linux_rgbdump] + args, capture_output=True, timeout=120)
        web = subprocess.run([node_run, web_rgbdump] + args, capture_output=True, timeout=300,
                             stdin=subprocess.DEVNULL)
        if web.stdout:
            decoded += 1
        if web.returncode != linux.returncode:
            failures.append("%s: exit code %d on the web, %d on Linux (stderr %r)"
                            % (label, web.returncode, linux.returncode, web.stderr[-300:]))
        if web.stdout != linux.stdout:
            failures.append("%s: %d bytes on the web differ from %d bytes on Linux"
                            % (label, len(web.stdout), len(linux.stdout)))
        if web.stderr != linux.stderr:
            failures.append("%s: stderr %r on the web, %r on Linux" % (label, web.stderr[-300:], linux.stderr))
    print("same_pixels_node: %d cases, %d decoded, %d differences" % (len(cases), decoded, len(failures)))
    for failure in failures:
        print("  " + failure)
    if decoded < len(same_pixels.PICTURE_IDS) + 1:
        print("same_pixels_node: the card's own pictures did not decode")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
