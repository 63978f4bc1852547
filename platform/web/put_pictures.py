#!/usr/bin/env python3
"""Writes a card's pictures into a built web page of the card.

    put_pictures.py PAGE_IN PAGE_OUT [ID=FILE]...

The pictures are resources of the page, one element each in its pictures
section, in the format page_file.py gives (resources/builtin_web.cpp reads
them). Whatever the section held
before is replaced, so the same page can be given other pictures again; an ID
not given is left out (the card then has one page fewer, or no border). Each
FILE is a PNG picture. The book at rest that the page may hold (put_still.py)
is laid out for the pictures it had, so it is taken out: the page then has
its guide without the book until put_still.py lays these pictures out.
PAGE_OUT is written whole next to its final place and then moved there, so
it is never seen half-written. Needs nothing but Python: no compiler, no
emscripten.
"""
import re
import sys

from page_file import (PICTURES_BEGIN, PICTURES_END, STILL_BEGIN, STILL_END, find_section, pictures_section,
                       png_size, read_page, write_page)


def fail(message):
    print(f"put_pictures: {message}", file=sys.stderr)
    sys.exit(1)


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
        if png_size(pictures[-1][1]) is None:
            fail(f"{match.group(2)} is not a PNG picture (a card's pictures are PNG)")
    try:
        page = read_page(page_in)
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read the page {page_in}: {e}")
    found = find_section(page, PICTURES_BEGIN, PICTURES_END)
    if found is None:
        fail(f"{page_in} is not a page of the card (it has no pictures section)")
    begin, end = found
    page = page[:begin] + pictures_section(pictures) + page[end + len(PICTURES_END):]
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
