#!/usr/bin/env python3
"""Writes a card's pictures into a built web page of the card.

    put_pictures.py PAGE_IN PAGE_OUT [ID=FILE]...

The pictures are resources of the page, one element each in its pictures
section, in the format resources/builtin_web.cpp gives (which reads them); the
type is always PNG, as the card's pictures are. Whatever the section held
before is replaced, so the same page can be given other pictures again; an ID
not given is left out (the card then has one page fewer, or no border). The
still of the opening pages that the page may hold (put_still.py) shows the
pictures it had, so it is taken out: the page then has its guide without a
still until put_still.py gives it one of these pictures. PAGE_OUT is written whole next to its final place and then moved there, so it
is never seen half-written. Needs nothing but Python: no compiler, no
emscripten.
"""
import base64
import os
import re
import sys

from page_file import find_section, read_page, write_page

BEGIN = "<!-- card pictures -->"
END = "<!-- end of card pictures -->"
STILL_BEGIN = "<!-- card still -->"
STILL_END = "<!-- end of card still -->"


def fail(message):
    print(f"put_pictures: {message}", file=sys.stderr)
    sys.exit(1)


def section(pictures):
    lines = [BEGIN]
    for ident, data in pictures:
        text = base64.b64encode(data).decode("ascii")
        wrapped = "\n".join(text[i:i + 120] for i in range(0, len(text), 120))
        lines.append(f'<script type="application/octet-stream" id="resource-PNG-{ident}">\n{wrapped}\n</script>')
    lines.append(END)
    return "\n".join(lines)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    page_in, page_out = argv[1], argv[2]
    pictures = []
    for arg in argv[3:]:
        match = re.fullmatch(r"([0-9]{1,5})=(.+)", arg)
        if not match or int(match.group(1)) > 65535:
            fail(f"not ID=FILE: {arg}")
        try:
            with open(match.group(2), "rb") as f:
                pictures.append((int(match.group(1)), f.read()))
        except OSError as e:
            fail(f"cannot read {match.group(2)}: {e.strerror}")
    try:
        page = read_page(page_in)
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read the page {page_in}: {e}")
    found = find_section(page, BEGIN, END)
    if found is None:
        fail(f"{page_in} is not a page of the card (it has no pictures section)")
    begin, end = found
    page = page[:begin] + section(pictures) + page[end + len(END):]
    still = page.find(STILL_BEGIN)
    still_end = page.find(STILL_END, still) if still >= 0 else -1
    if still >= 0 and still_end >= 0:
        page = page[:still] + STILL_BEGIN + "\n" + page[still_end:]
    try:
        write_page(page_out, page, ".card-page.")
    except OSError as e:
        fail(f"cannot write {page_out}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
