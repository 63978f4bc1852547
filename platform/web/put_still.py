#!/usr/bin/env python3
"""Writes the book at rest of a card's pictures into a web page of the card.

    put_still.py PAGE_IN PAGE_OUT BOOK.txt
    put_still.py --cardpictures CARDPICTURES PICTURES_DIR PAGE

The first form writes the book laid out in BOOK.txt (cardpictures --book)
into the page. The second lays out the card pictures in PICTURES_DIR
(border.png, page1.png ...) with CARDPICTURES --book (a Linux build's
cardpictures) and writes the book into PAGE in place; without that program it
says so and leaves PAGE as it is, which then has its guide but no book (the
build of the web page runs it so, with CARD_HOST_BUILD's cardpictures and the
pictures the page carries). scripts/make-card --web uses the first form with
the layout of its pictures.

The book is what a browser that runs no scripts shows (a mail preview, a
phone's file viewer), with the page's guide to opening the card: every
spread of the card at rest, drawn from the page's own pictures (the page's
pictures section, put_pictures.py), laid out by cardpictures
(tools/cardpictures/card_still.h, the maker page's own code too). The page
shows its opening spread where the card will be until the card's first frame,
and prints it before the card has drawn. It is written in the page's book
section as page_file.py gives it; whatever the section held before is
replaced. The maker page (tools/maker/maker.js) writes the same elements the
same way, so that the card it downloads is the page make-card --web writes.
PAGE_OUT is written whole next to its final place and then moved there.
Needs nothing but Python.
"""
import os
import subprocess
import sys
import tempfile

from page_file import STILL_BEGIN, STILL_END, find_section, read_page, still_elements, write_page


def fail(message):
    print(f"put_still: {message}", file=sys.stderr)
    sys.exit(1)


def read_book(path):
    """The book's elements from the layout file at path."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"cannot read the layout {path}: {e.strerror}")
    try:
        return still_elements(data.decode("ascii"))
    except (UnicodeDecodeError, ValueError):
        fail(f"{path} is not the layout of a card's book (it comes from cardpictures --book)")


def main(argv):
    if len(argv) == 5 and argv[1] == "--cardpictures":
        cardpictures, pictures, page = argv[2:]
        if not os.access(cardpictures, os.X_OK):
            print(f"put_still: no {cardpictures}: the page has no book (build the Linux tools first:"
                  " scripts/build release)", file=sys.stderr)
            return 0
        with tempfile.TemporaryDirectory(prefix="card-book.") as folder:
            book = os.path.join(folder, "book.txt")
            try:
                subprocess.run([cardpictures, "--book", book, pictures], check=True, timeout=120,
                               stdout=subprocess.DEVNULL)
            except (OSError, subprocess.SubprocessError) as e:
                fail(f"{cardpictures} could not lay out the book: {e}")
            return main([argv[0], page, page, book])
    if len(argv) != 4 or argv[1].startswith("--"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    page_in, page_out, layout = argv[1:]
    elements = read_book(layout)
    try:
        page = read_page(page_in)
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read the page {page_in}: {e}")
    found = find_section(page, STILL_BEGIN, STILL_END)
    if found is None:
        fail(f"{page_in} is not a page of the card (it has no place for its book)")
    begin, end = found
    page = page[:begin] + STILL_BEGIN + "\n" + elements + "\n" + page[end:]
    try:
        write_page(page_out, page, ".card-page.")
    except OSError as e:
        fail(f"cannot write {page_out}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
