#!/usr/bin/env python3
"""Checks the tree's #include lines against the layout table of docs/layout.md.

Usage: check_includes.py SOURCE_DIR

The table under "How the source is laid out" says, for each folder, which
other folders its code may use. Every `#include "room/file.h"` of a C or C++
file in a folder must name that folder itself or one the table lets it use
("everything": any; "—": none). A folder of the tree that the table does not
list, or a table row naming a folder that is not there, is an error too.
Prints each violation, one a line, and exits 1 when there is any.
"""
import os
import re
import sys

SECTION = "## How the source is laid out"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.MULTILINE)
SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".inc")


def read_table(readme):
    """{folder: set of folders it may use, or None for everything}."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find(SECTION)
    if start < 0:
        raise SystemExit("check_includes: docs/layout.md has no section %r" % SECTION)
    rows = {}
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        if not line.startswith("| `"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3:
            raise SystemExit("check_includes: a layout row without three cells: %s" % line)
        folders = re.findall(r"`([^`/]+)/`", cells[0])
        may_use = cells[2]
        rows_value = None if may_use.startswith("everything") else set(re.findall(r"\b([a-z]+)\b", may_use))
        for folder in folders:
            rows[folder] = rows_value
    if not rows:
        raise SystemExit("check_includes: no rows in the layout table of docs/layout.md")
    return rows


def violations(src, table):
    rooms = set(table)
    found = []
    for folder in sorted(table):
        if not os.path.isdir(os.path.join(src, folder)):
            found.append("%s/: in the layout table of docs/layout.md but not in the tree" % folder)
    for entry in sorted(os.listdir(src)):
        path = os.path.join(src, entry)
        if entry.startswith(".") or entry in ("build", "out", "docs", "scripts", "cmake") or not os.path.isdir(path):
            continue
        has_sources = any(name.endswith(SOURCE_SUFFIXES) for _, _, names in os.walk(path) for name in names)
        if has_sources and entry not in table:
            found.append("%s/: holds sources but is not in the layout table of docs/layout.md" % entry)
    for folder, allowed in sorted(table.items()):
        if allowed is None:
            continue
        for root, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for used in INCLUDE.findall(text):
                    if used == folder or used not in rooms:
                        continue  # its own headers, or not a folder of the tree
                    if used not in allowed:
                        found.append("%s includes %s/, which the table does not let %s/ use"
                                     % (os.path.relpath(path, src), used, folder))
    return found


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_includes.py SOURCE_DIR")
    src = sys.argv[1]
    found = violations(src, read_table(os.path.join(src, "docs", "layout.md")))
    for line in found:
        print(line)
    print("check_includes: %d violation(s)" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
