#!/usr/bin/env python3
"""Lifts the program out of a web page's JavaScript into an element of its own.

    lift_program.py PAGE

emcc, making one file (-sSINGLE_FILE), writes the WebAssembly program into its
JavaScript as one string literal, a data: address in base64
(wasmBinaryFile="data:application/octet-stream;base64,..."), which the browser
then compiles as JavaScript, a megabyte of it, before anything runs, and
fetches back through its network stack before the program is compiled. This
moves the base64 into an element of the page, where the page's line
"<!-- the program -->" stands (platform/web/card.html):

    <script type="application/octet-stream" id="card-program">BASE64</script>

The HTML parser passes over it as text, and the page's small script after it
starts compiling the program from it at once, while the browser still reads
the rest of the page, the pictures and emscripten's JavaScript (card.html's
Module.instantiateWasm then takes the compiled program). The literal left behind is an empty data: address, which nothing
reads. Run by the build on each web page it links; PAGE is rewritten whole
next to its place and then moved there. A page lifted before is left as it is.
"""
import os
import re
import sys
import tempfile

MARKER = "<!-- the program -->"
LITERAL = re.compile(r'wasmBinaryFile="data:application/octet-stream;base64,([A-Za-z0-9+/=]*)"')
ELEMENT = '<script type="application/octet-stream" id="card-program">'


def fail(message):
    print(f"lift_program: {message}", file=sys.stderr)
    sys.exit(1)


def lift(text):
    """The page with its program lifted, or None when it is lifted already."""
    found = LITERAL.findall(text)
    if len(found) != 1:
        fail(f"the page has {len(found)} programs written as data: addresses, not one")
    if found[0] == "" and ELEMENT in text:
        return None
    if found[0] == "":
        fail("the page's program is empty")
    if text.count(MARKER) != 1:
        fail(f"the page has no single line '{MARKER}' to put its program at")
    if ELEMENT in text:
        fail("the page has a program element already, and another program in its JavaScript")
    text = LITERAL.sub('wasmBinaryFile="data:application/octet-stream;base64,"', text)
    return text.replace(MARKER, f"{ELEMENT}{found[0]}</script>")


def main():
    if len(sys.argv) != 2:
        print("usage: lift_program.py PAGE", file=sys.stderr)
        return 2
    page = sys.argv[1]
    try:
        with open(page, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read {page}: {e}")
    lifted = lift(text)
    if lifted is None:
        return 0
    folder = os.path.dirname(os.path.abspath(page))
    handle, temporary = tempfile.mkstemp(prefix=".lift-", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(lifted)
        os.chmod(temporary, os.stat(page).st_mode & 0o777)
        os.replace(temporary, page)
    except OSError as e:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        fail(f"cannot write {page}: {e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
