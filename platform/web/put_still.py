#!/usr/bin/env python3
"""Writes the still of a card's opening pages into a web page of the card.

    put_still.py PAGE_IN PAGE_OUT STILL.jpg
    put_still.py --cardpictures CARDPICTURES PICTURES_DIR PAGE

The first form writes STILL.jpg, as it is, into the page. The second makes the
still of the card pictures in PICTURES_DIR (border.png, page1.png ...) with
CARDPICTURES --still (a Linux build's cardpictures) and writes it into PAGE in
place; without that program it says so and leaves PAGE as it is, which then
has its guide but no still (the build of the web page runs it so, with
CARD_HOST_BUILD's cardpictures and the pictures the page carries).
scripts/make-card --web uses the first form with the still of its pictures.

The still is what a browser that runs no scripts shows (a mail preview, a
phone's file viewer), with the page's guide to opening the card, and what is
printed before the card has drawn: a 480 x 360 JPEG of the opening spread,
made by cardpictures (tools/cardpictures/card_still.h, the maker page's own
code too), written in the page's still section as its element (both as
page_file.py gives them). Whatever the section held before is replaced. The
maker page (tools/maker/maker.js) writes the same element the same way, so
that the card it downloads is the page make-card --web writes. PAGE_OUT is written whole next to its
final place and then moved there. Needs nothing but Python.
"""
import os
import subprocess
import sys
import tempfile

from page_file import STILL_BEGIN, STILL_END, STILL_SIZE, find_section, read_page, still_element, write_page

# Markers after which a JPEG's frame header gives its size (SOF0 ... SOF15,
# less DHT, JPG and DAC, which share the range).
FRAME_MARKERS = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}


def fail(message):
    print(f"put_still: {message}", file=sys.stderr)
    sys.exit(1)


def jpeg_size(data):
    """(width, height) of JPEG bytes from their frame header, or None when they
    are no whole JPEG."""
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        return None
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if marker in FRAME_MARKERS and at + 9 <= len(data):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        if marker == 0xDA or length < 2:
            return None
        at += 2 + length
    return None


def read_still(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"cannot read the still {path}: {e.strerror}")
    size = jpeg_size(data)
    if size is None:
        fail(f"{path} is not a JPEG picture (the still comes from cardpictures --still)")
    if size != STILL_SIZE:
        fail(f"{path} is {size[0]} x {size[1]}; the still of a card is {STILL_SIZE[0]} x {STILL_SIZE[1]}")
    return data


def main(argv):
    if len(argv) == 5 and argv[1] == "--cardpictures":
        cardpictures, pictures, page = argv[2:]
        if not os.access(cardpictures, os.X_OK):
            print(f"put_still: no {cardpictures}: the page has no still (build the Linux tools first:"
                  " scripts/build release)", file=sys.stderr)
            return 0
        with tempfile.TemporaryDirectory(prefix="card-still.") as folder:
            still = os.path.join(folder, "still.jpg")
            try:
                subprocess.run([cardpictures, "--still", still, pictures], check=True, timeout=120,
                               stdout=subprocess.DEVNULL)
            except (OSError, subprocess.SubprocessError) as e:
                fail(f"{cardpictures} could not make the still: {e}")
            return main([argv[0], page, page, still])
    if len(argv) != 4 or argv[1].startswith("--"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    page_in, page_out, still = argv[1:]
    data = read_still(still)
    try:
        page = read_page(page_in)
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read the page {page_in}: {e}")
    found = find_section(page, STILL_BEGIN, STILL_END)
    if found is None:
        fail(f"{page_in} is not a page of the card (it has no place for a still)")
    begin, end = found
    page = page[:begin] + STILL_BEGIN + "\n" + still_element(data) + "\n" + page[end:]
    try:
        write_page(page_out, page, ".card-page.")
    except OSError as e:
        fail(f"cannot write {page_out}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
