#!/usr/bin/env python3
"""platform/web/lift_program.py on small pages, and on the built card page.

    lift_program_test.py LIFT_PROGRAM CARD_PAGE

A page as emcc writes it has its program moved into the element
#card-program where its line "<!-- the program -->" stood, its JavaScript
keeping an empty data: address; a page lifted before is left byte for byte;
a page it cannot lift (no program, two programs, no place for it) is refused
with a message and status 1, and left as it was. The built card page has its
program in the element, and only there.
"""
import base64
import os
import re
import subprocess
import sys
import tempfile

EMPTY = 'wasmBinaryFile="data:application/octet-stream;base64,"'
PROGRAM = base64.b64encode(b"\0asm\1\0\0\0 a program").decode()


def page(literal_body, marker=True):
    return ("<!doctype html>\n<body>\n<!-- card pictures -->\n<!-- end of card pictures -->\n"
            + ("<!-- the program -->\n" if marker else "")
            + "<script>var Module = {};</script>\n<script>var wasmBinaryFile;"
            + literal_body + ';run();</script>\n</body>\n')


def literal(body):
    return f'wasmBinaryFile="data:application/octet-stream;base64,{body}"'


def lift(tool, folder, text):
    path = os.path.join(folder, "page.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    done = subprocess.run([sys.executable, tool, path], capture_output=True, text=True, timeout=60)
    with open(path, encoding="utf-8") as f:
        return done.returncode, done.stderr, f.read()


def main():
    tool, card_page = sys.argv[1], sys.argv[2]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="lift-test.") as folder:
        # As emcc writes it: lifted.
        status, errors, text = lift(tool, folder, page(literal(PROGRAM)))
        check(status == 0 and errors == "", f"a page as emcc writes it: status {status}, {errors!r}")
        check(f'<script type="application/octet-stream" id="card-program">{PROGRAM}</script>' in text,
              "the program is in its element where the line stood")
        check("<!-- the program -->" not in text, "the line is gone")
        check(text.count(EMPTY) == 1 and text.count(PROGRAM) == 1, "the JavaScript keeps an empty address only")

        # Lifted before: left as it is.
        status, errors, again = lift(tool, folder, text)
        check(status == 0 and again == text, "a page lifted before is left byte for byte")

        # Refused, with a message, the page left as it was.
        for name, bad in [
            ("no program", page("")),
            ("an empty program and no element", page(literal(""))),
            ("two programs", page(literal(PROGRAM) + ";" + literal(PROGRAM))),
            ("no line for the program", page(literal(PROGRAM), marker=False)),
            ("two lines for the program", page(literal(PROGRAM)).replace("<!-- the program -->",
                                                                      "<!-- the program -->\n<!-- the program -->")),
        ]:
            status, errors, after = lift(tool, folder, bad)
            check(status == 1 and errors.startswith("lift_program: "), f"{name}: status {status}, {errors!r}")
            check(after == bad, f"{name}: the page is left as it was")

    # The built page: its program in the element, a WebAssembly module, and
    # nowhere else.
    with open(card_page, encoding="utf-8") as f:
        built = f.read()
    elements = re.findall(r'<script type="application/octet-stream" id="card-program">([A-Za-z0-9+/=]+)</script>',
                          built)
    check(len(elements) == 1, f"the card page has {len(elements)} program elements")
    if elements:
        check(base64.b64decode(elements[0])[:4] == b"\0asm", "the card page's program element holds WebAssembly")
    check(built.count(EMPTY) == 1 and "data:application/octet-stream;base64,AGFzbQ" not in built,
          "the card page's JavaScript holds no program")

    for failure in failures:
        print("FAILED: " + failure)
    print("lift_program: %s" % ("all checks passed" if not failures else "%d checks failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
