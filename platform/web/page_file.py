"""The card's web page: its format, and writing a page of the card, or of the
maker, whole or not at all.

This file owns the page's format, the one place that states it: the sections
that hold the pictures and the book at rest, and the elements written in
them. put_pictures.py and put_still.py write them; the maker page's script
writes them too, with the figures make_maker_page.py hands it from here
(page_format_script); the benchmarks read them from here; the program finds a
picture by its element's id (resources/builtin_web.cpp).

The pictures are images of the page, each once: SVG images whose address is
the PNG file as a data: address, defined in the page's picture library (an
svg element of no size, platform/web/card.html). The book at rest draws every
spread from them (an svg element each that uses them: no picture's bytes
twice), the page shows it where no script runs and shows its opening spread
until the card's first frame, and the program reads the bytes of the same
addresses.

The page is written next to its final place under a hidden name, made
readable by others (a web server runs as another user) and then moved over
the old one, so a page is never seen half written, and a failed write leaves
the old page as it was.
"""
import base64
import json
import os
import re
import tempfile

# The pictures: one element each between these two lines (platform/web/card.html).
PICTURES_BEGIN = "<!-- card pictures -->"
PICTURES_END = "<!-- end of card pictures -->"
# A picture's element: {id} its decimal identifier, {width} and {height} its
# size in pixels (from the PNG's header), {base64} the file in base64 in lines
# of BASE64_LINE characters (a browser takes the line feeds out of an
# address). The type is always PNG, as the card's pictures are; the program
# reads "resource-", the type in capitals, "-" and the identifier, and takes
# the bytes after the address's comma, white space ignored.
PICTURE_ID = "resource-PNG-{id}"
PICTURE_ELEMENT = ('<image id="' + PICTURE_ID + '" width="{width}" height="{height}" '
                   'href="data:image/png;base64,\n{base64}\n"/>')
BASE64_LINE = 120
# The book at rest (put_still.py), what a browser that runs no scripts shows:
# its spreads in reading order, each an svg element of class card-spread whose
# box is that picture of the card, written from the layout that cardpictures
# --book (tools/cardpictures/card_still.h, the maker page's own code too)
# gives: SPREAD_ELEMENT with {width} and {height} the scene's size, {number}
# the spread's number from 1 and {count} the spreads', {uses} the spread's
# pictures, each USE_ELEMENT with {id} the picture's identifier and {x}, {y}
# its place in the scene, joined by nothing.
STILL_BEGIN = "<!-- card book -->"
STILL_END = "<!-- end of card book -->"
SPREAD_ELEMENT = ('<svg class="card-spread" viewBox="0 0 {width} {height}" width="{width}" height="{height}" '
                  'role="img" aria-label="The birthday card, spread {number} of {count}{words}">{uses}</svg>')
USE_ELEMENT = '<use href="#' + PICTURE_ID + '" x="{x}" y="{y}"/>'
# A page of words (only the maker page writes one; a card without one has
# none of these): in its spread, {words} above is WORDS_LABEL, and after its
# picture's USE_ELEMENT comes WORDS_TEXT with {x} and {y} the picture's place:
# the words as text over their drawn picture, unpainted (the picture shows
# them), to be found, selected and read where no script runs; after the
# spreads comes WORDS_ELEMENT, {pages} a WORDS_PAGE each page of words in
# reading order, which the card's canvas is described by. {words} in each is
# the sender's text with &, <, >, ", ', { and } written as character
# references (no markup, and no {name} of a template, in what it holds).
WORDS_LABEL = ": {words}"
WORDS_TEXT = '<text x="{x}" y="{y}" dy="1em" fill="transparent">{words}</text>'
WORDS_ELEMENT = '<div id="card-words" hidden>{pages}</div>'
WORDS_PAGE = '<p>{words}</p>'


def base64_lines(data):
    """Bytes in base64, in lines of BASE64_LINE characters."""
    text = base64.b64encode(data).decode("ascii")
    return "\n".join(text[i:i + BASE64_LINE] for i in range(0, len(text), BASE64_LINE))


def png_size(data):
    """(width, height) from a PNG file's header, or None when data is no PNG."""
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def fill(template, **values):
    """The template with each {name} replaced by its value."""
    for name, value in values.items():
        template = template.replace("{" + name + "}", str(value))
    return template


def picture_element(ident, data):
    """The element of the picture ident whose file is data (PNG bytes; raises
    ValueError when they are none)."""
    size = png_size(data)
    if size is None:
        raise ValueError("not a PNG picture")
    return fill(PICTURE_ELEMENT, id=ident, width=size[0], height=size[1], base64=base64_lines(data))


def pictures_section(pictures):
    """The pictures section, marker lines included, of [(ident, data)] in that order."""
    return "\n".join([PICTURES_BEGIN] + [picture_element(ident, data) for ident, data in pictures] + [PICTURES_END])


def picture_elements(text):
    """[(ident, data)] of the picture elements in text, in their order."""
    pattern = (re.escape(PICTURE_ELEMENT.split("{id}")[0]) + "([0-9]+)" + '" width="[0-9]+" height="[0-9]+" ' +
               re.escape('href="data:image/png;base64,') + "([A-Za-z0-9+/=\\s]*)" + re.escape('"/>'))
    return [(int(ident), base64.b64decode("".join(body.split()))) for ident, body in re.findall(pattern, text)]


def still_elements(layout):
    """The book's elements, one a line, from the layout text cardpictures
    --book writes (card_still.h: "WIDTH HEIGHT", then a line a spread of
    "ID X Y" each picture); raises ValueError when it is no such text."""
    lines = layout.split("\n")
    if len(lines) < 3 or lines[-1] != "" or not re.fullmatch(r"[0-9]+ [0-9]+", lines[0]):
        raise ValueError("not the layout of a card's book")
    width, height = lines[0].split(" ")
    spreads = lines[1:-1]
    elements = []
    for number, line in enumerate(spreads, 1):
        if not re.fullmatch(r"-?[0-9]+ -?[0-9]+ -?[0-9]+( -?[0-9]+ -?[0-9]+ -?[0-9]+)*", line):
            raise ValueError("not the layout of a card's book")
        numbers = line.split(" ")
        uses = "".join(fill(USE_ELEMENT, id=numbers[i], x=numbers[i + 1], y=numbers[i + 2])
                       for i in range(0, len(numbers), 3))
        elements.append(fill(SPREAD_ELEMENT, width=width, height=height, number=number, count=len(spreads),
                             words="", uses=uses))
    return "\n".join(elements)


def page_format_script():
    """The format as a JavaScript object literal, for a page's script that writes
    or reads the card's page: picturesBegin, picturesEnd, pictureId,
    pictureElement, base64Line, stillBegin, stillEnd, spreadElement,
    useElement, wordsLabel, wordsText, wordsElement, wordsPage (the templates
    with their {names} as here). Its "<" are written as \\u003c, so that no
    text in it can end the script element it stands in."""
    figures = {"picturesBegin": PICTURES_BEGIN, "picturesEnd": PICTURES_END, "pictureId": PICTURE_ID,
               "pictureElement": PICTURE_ELEMENT, "base64Line": BASE64_LINE, "stillBegin": STILL_BEGIN,
               "stillEnd": STILL_END, "spreadElement": SPREAD_ELEMENT, "useElement": USE_ELEMENT,
               "wordsLabel": WORDS_LABEL, "wordsText": WORDS_TEXT, "wordsElement": WORDS_ELEMENT,
               "wordsPage": WORDS_PAGE}
    return json.dumps(figures, sort_keys=True).replace("<", "\\u003c")


def write_page(path, text, prefix=".card-page."):
    """Writes text (UTF-8) as the file at path; raises OSError, with nothing
    left behind, when it cannot."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=prefix, dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except OSError:
        os.unlink(temporary)
        raise


def read_page(path):
    """The page's text; raises OSError or UnicodeDecodeError when it cannot be read."""
    with open(path, encoding="utf-8") as f:
        return f.read()


def find_section(page, begin, end):
    """Where the section between the marker lines begin and end lies: the index
    of begin and that of end (whose text follows), or None without them."""
    first = page.find(begin)
    last = page.find(end, first + len(begin)) if first >= 0 else -1
    return (first, last) if first >= 0 and last >= 0 else None
