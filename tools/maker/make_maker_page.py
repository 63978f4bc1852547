#!/usr/bin/env python3
"""Makes the maker page, one self-contained file.

    make_maker_page.py TEMPLATE STYLE SCRIPT WORKER VIDEO_SCRIPT PROGRAM_JS PROGRAM_WASM
                       VIDEO_JS VIDEO_WASM CARD_PAGE OUT

TEMPLATE (maker.html) has three lines that stand for what goes in: the style
(STYLE, maker.css, a <style> element), the card page (CARD_PAGE, the built
happy-birthday.html without its pictures, in base64 in the element
#maker-card-page: the maker writes the pictures into it) and the script (the program's WebAssembly in
base64 in #maker-program, emscripten's JavaScript for it in #maker-program-js,
WORKER, maker_worker.js, in #maker-worker-js, then SCRIPT, maker.js; the page
makes its converter's worker from the text of the two with ids). Base64 in an element is text the HTML parser passes over, so
neither the card page's own scripts nor a "</script>" in it can end an
element early. The video's program (VIDEO_WASM in base64 in
#maker-video-program, its JavaScript VIDEO_JS in #maker-video-program-js) and
its script (VIDEO_SCRIPT, maker_video.js) come before SCRIPT. The card page's format, which the maker writes the pictures
and the still in, is put into SCRIPT where it says PAGE_FORMAT, from its owner
(platform/web/page_file.py). OUT is written next to its place and then moved
there.
"""
import os
import sys

# The pages' one way of being written, beside the card's own page scripts.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web"))
from page_file import PICTURES_BEGIN, PICTURES_END, base64_lines, page_format_script, write_page  # noqa: E402

BEGIN = PICTURES_BEGIN.encode()
END = PICTURES_END.encode()


def fail(message):
    print(f"make_maker_page: {message}", file=sys.stderr)
    sys.exit(1)


def read(path, mode="r"):
    try:
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
            return f.read()
    except (OSError, UnicodeDecodeError) as e:
        fail(f"cannot read {path}: {e}")


def script(text, path, element_id=None):
    if "</script" in text.lower() or "<!--" in text:
        fail(f"{path} holds text that would end its <script> element early")
    return f'<script id="{element_id}">\n{text}\n</script>' if element_id else f"<script>\n{text}\n</script>"


def put(page, marker, text, what="the template"):
    if page.count(marker) != 1:
        fail(f"{what} has no single '{marker}'")
    return page.replace(marker, text)


def main(argv):
    if len(argv) != 12:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    (template, style, maker, worker, video, program_js, program_wasm, video_js, video_wasm, card_page,
     out) = argv[1:]
    page = read(template)
    card = read(card_page, "rb")
    begin = card.find(BEGIN)
    end = card.find(END, begin + len(BEGIN)) if begin >= 0 else -1
    if begin < 0 or end < 0:
        fail(f"{card_page} is not a page of the card (it has no pictures section)")
    # The maker writes the person's pictures into the section: the built
    # page's own are left out.
    card = card[:begin + len(BEGIN)] + b"\n" + card[end:]
    page = put(page, "<!-- maker style -->", read(style).rstrip("\n"))
    page = put(page, "<!-- card page -->",
               f'<script type="application/octet-stream" id="maker-card-page">\n{base64_lines(card)}\n</script>')
    page = put(page, "<!-- maker script -->", "\n".join([
        f'<script type="application/octet-stream" id="maker-program">\n{base64_lines(read(program_wasm, "rb"))}\n</script>',
        script(read(program_js), program_js, "maker-program-js"),
        script(read(worker), worker, "maker-worker-js"),
        f'<script type="application/octet-stream" id="maker-video-program">\n{base64_lines(read(video_wasm, "rb"))}\n</script>',
        script(read(video_js), video_js, "maker-video-program-js"),
        script(read(video), video),
        script(put(read(maker), "PAGE_FORMAT", page_format_script(), maker), maker)]))
    try:
        write_page(out, page, ".maker-page.")
    except OSError as e:
        fail(f"cannot write {out}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
