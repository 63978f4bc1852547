"""The card's web page: its format, and writing a page of the card, or of the
maker, whole or not at all.

This file owns the page's format, the one place that states it: the sections
that hold the pictures and the still of the opening pages, and the elements
written in them. put_pictures.py and put_still.py write them; the maker page's
script writes them too, with the figures make_maker_page.py hands it from here
(page_format_script); the benchmarks read them from here; the program finds a
picture by its element's id (resources/builtin_web.cpp).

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
# A picture's element: {id} its decimal identifier, {base64} the file in base64
# in lines of BASE64_LINE characters. The type is always PNG, as the card's
# pictures are; the program reads "resource-", the type in capitals, "-" and
# the identifier, and ignores white space in the text.
PICTURE_ID = "resource-PNG-{id}"
PICTURE_ELEMENT = '<script type="application/octet-stream" id="' + PICTURE_ID + '">\n{base64}\n</script>'
BASE64_LINE = 120
# The still of the opening pages (put_still.py), what a browser that runs no
# scripts shows: a JPEG of STILL_SIZE, {base64} its bytes in base64, on one line.
STILL_BEGIN = "<!-- card still -->"
STILL_END = "<!-- end of card still -->"
STILL_SIZE = (480, 360)
STILL_ELEMENT = ('<img id="card-still" src="data:image/jpeg;base64,{base64}" '
                 'alt="The birthday card, open at its first pages" '
                 f'width="{STILL_SIZE[0]}" height="{STILL_SIZE[1]}">')


def base64_lines(data):
    """Bytes in base64, in lines of BASE64_LINE characters."""
    text = base64.b64encode(data).decode("ascii")
    return "\n".join(text[i:i + BASE64_LINE] for i in range(0, len(text), BASE64_LINE))


def picture_element(ident, data):
    """The element of the picture ident whose file is data."""
    return PICTURE_ELEMENT.replace("{id}", str(ident)).replace("{base64}", base64_lines(data))


def pictures_section(pictures):
    """The pictures section, marker lines included, of [(ident, data)] in that order."""
    return "\n".join([PICTURES_BEGIN] + [picture_element(ident, data) for ident, data in pictures] + [PICTURES_END])


def picture_elements(text):
    """[(ident, data)] of the picture elements in text, in their order."""
    head, rest = PICTURE_ELEMENT.split("{id}")
    middle, tail = rest.split("{base64}")
    pattern = re.escape(head) + "([0-9]+)" + re.escape(middle) + "([A-Za-z0-9+/=\\s]*)" + re.escape(tail)
    return [(int(ident), base64.b64decode("".join(body.split()))) for ident, body in re.findall(pattern, text)]


def still_element(jpeg):
    """The still's element for JPEG bytes."""
    return STILL_ELEMENT.replace("{base64}", base64.b64encode(jpeg).decode("ascii"))


def page_format_script():
    """The format as a JavaScript object literal, for a page's script that writes
    or reads the card's page: picturesBegin, picturesEnd, pictureId,
    pictureElement, base64Line, stillBegin, stillEnd, stillElement (the
    templates with {id} and {base64} as here). Its "<" are written as \\u003c,
    so that no text in it can end the script element it stands in."""
    figures = {"picturesBegin": PICTURES_BEGIN, "picturesEnd": PICTURES_END, "pictureId": PICTURE_ID,
               "pictureElement": PICTURE_ELEMENT, "base64Line": BASE64_LINE, "stillBegin": STILL_BEGIN,
               "stillEnd": STILL_END, "stillElement": STILL_ELEMENT}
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
