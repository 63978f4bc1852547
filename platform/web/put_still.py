#!/usr/bin/env python3
"""Writes the still of a card's opening pages into a web page of the card.

    put_still.py PAGE_IN PAGE_OUT STILL.png
    put_still.py --bookshot BOOKSHOT PAGE

The second form draws the still with BOOKSHOT (a Linux build's, with the same
pictures) and writes it into PAGE in place; without that program it says so
and leaves PAGE as it is, which then has its guide but no still (the build of
the web page runs it so, with CARD_HOST_BUILD's bookshot).

The still is what a browser that runs no scripts shows (a mail preview, a
phone's file viewer), with the page's guide to opening the card, and what is
printed before the card has drawn: a picture of the opening spread (bookshot
--page 0 of the same pictures), made a small JPEG here, 480 x 360, and written
between the page's "<!-- card still -->" and "<!-- end of card still -->"
lines as

    <img id="card-still" src="data:image/jpeg;base64,..." alt="..." width="480" height="360">

Whatever the section held before is replaced. PAGE_OUT is written whole next
to its final place and then moved there. Needs Python with Pillow
(python3-pil) and nothing else.
"""
import base64
import io
import os
import subprocess
import sys
import tempfile

from page_file import find_section, read_page, write_page

BEGIN = "<!-- card still -->"
END = "<!-- end of card still -->"
SIZE = (480, 360)
ALT = "The birthday card, open at its first pages"


def fail(message):
    print(f"put_still: {message}", file=sys.stderr)
    sys.exit(1)


def jpeg_of(path):
    try:
        from PIL import Image
    except ImportError:
        fail("Pillow (python3-pil) is needed to make the still")
    try:
        with Image.open(path) as picture:
            picture = picture.convert("RGB").resize(SIZE, Image.LANCZOS)
    except (OSError, ValueError) as e:
        fail(f"cannot read the still {path}: {e}")
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=80, optimize=True, progressive=True)
    return out.getvalue()


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if argv[1] == "--bookshot":
        bookshot, page = argv[2], argv[3]
        if not os.access(bookshot, os.X_OK):
            print(f"put_still: no {bookshot}: the page has no still (build the Linux tools first:"
                  " scripts/build release)", file=sys.stderr)
            return 0
        with tempfile.TemporaryDirectory(prefix="card-still.") as folder:
            still = os.path.join(folder, "still.png")
            try:
                subprocess.run([bookshot, "--page", "0", "--out", still], check=True, timeout=120,
                               stdout=subprocess.DEVNULL)
            except (OSError, subprocess.SubprocessError) as e:
                fail(f"{bookshot} could not draw the still: {e}")
            return main([argv[0], page, page, still])
    page_in, page_out, still = argv[1:]
    data = base64.b64encode(jpeg_of(still)).decode("ascii")
    try:
        page = read_page(page_in)
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read the page {page_in}: {e}")
    found = find_section(page, BEGIN, END)
    if found is None:
        fail(f"{page_in} is not a page of the card (it has no place for a still)")
    begin, end = found
    element = (f'<img id="card-still" src="data:image/jpeg;base64,{data}" alt="{ALT}" '
               f'width="{SIZE[0]}" height="{SIZE[1]}">')
    page = page[:begin] + BEGIN + "\n" + element + "\n" + page[end:]
    try:
        write_page(page_out, page, ".card-page.")
    except OSError as e:
        fail(f"cannot write {page_out}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
