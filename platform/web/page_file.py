"""Writing a page of the card, or of the maker, whole or not at all.

The page is written next to its final place under a hidden name, made
readable by others (a web server runs as another user) and then moved over
the old one, so a page is never seen half written, and a failed write leaves
the old page as it was.
"""
import os
import tempfile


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
