#!/usr/bin/env python3
"""The card's web page, measured: its size, whole and gzipped, broken down
into the card's own code, the libraries' code (zlib, libpng, libjpeg-turbo,
libtiff, SDL2's BMP reader, the C and C++ runtimes), the page's JavaScript and
the pictures; and the time from navigation to the first frame on the screen in
headless Chromium, the card against a bare page from the same toolchain that
only clears a WebGL canvas (bare_webgl), as a ratio, both measured in one run,
alternately, each load in a fresh browser. "On the screen" is the browser's
own record of the page's first contentful paint (Paint Timing: when the
frame with the canvas's first picture was presented), the same event for
both pages; the animation frame after the program's first swap
(Module.cardFirstFrameAt, which both pages set) comes before the browser has
drawn that frame, and is reported beside it.

Then the card's first frame against the same spread made as a web developer
would make it, without WebAssembly (plain_page.html, filled with the card
page's own six pictures: the browser decodes them, WebGL textures, the
border and pages 1 and 2 drawn), in headless Chromium and in WebKitGTK's
MiniBrowser, each a ratio of medians in one run, alternately, each load in a
fresh browser. Both pages are timed by the animation frame after their first
draw (cardFirstFrameAt): Chromium records no first contentful paint for a
WebGL canvas first drawn after the page's first paint, as the plain page's is.

And, first, in each of those browsers, the time from the browser giving a
lost WebGL context back (WEBGL_lose_context's restoreContext) to the card
drawn again with its textures and at rest, several times in one page, beside
the page's own first frame in the same browser.

And where the card's time to its first frame goes, in headless Chromium, at
full speed and with the CPU slowed down (DevTools' Emulation.setCPUThrottlingRate,
as a slower phone): the page read (its scripts parsed and run), the program
compiled and made, its window made (start-up), the WebGL context and the
OpenGL emulation set up (GL set-up), the pictures decoded (to the first
texture upload), and the first frame drawn and handed over (the uploads and
draws to the animation frame after the first swap); the WebGL calls up to
that frame; and the same for the plain page. Medians of fresh loads, each
page's script-side marks (performance.mark "card window" and "card gl",
set by the web backend) and the browser's WebGL calls seen by a script the
benchmark adds to every page. A page made before a change (--before) is
measured beside the card in the same run, alternately, as a ratio.

    web_bench.py CARD_PAGE BARE_PAGE [--runs N] [--browsers chromium,webkit] [--restores N]
                 [--throttle 1,4,6] [--before OLD_CARD_PAGE]

CARD_PAGE.symbols (written beside the page by the build) names the code's
functions; without it the code is not broken down. Goals: the file at most
2 MB, the first frame within 1.5 x of the bare page and within 1.3 x of the
plain page, the card drawn again within a second of its context coming back.
"""
import argparse
import base64
import gzip
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))
import browser as browsers  # noqa: E402
from browser import Chromium, page_url  # noqa: E402
from page_file import PICTURES_BEGIN, PICTURES_END, find_section, page_format_script, picture_elements  # noqa: E402

LIBRARY_PATTERNS = [
    ("zlib", r"^(inflate|deflate|adler32|crc32|zcalloc|zcfree|_tr_|fill_window|longest_match|updatewindow|"
             r"inflate_|build_tree|compress_block|send_tree|scan_tree|gen_|pqdownheap|zError|deflate_)"),
    ("libpng", r"^(png_|OSS_FUZZ_png|png)"),
    ("libjpeg-turbo", r"^(jpeg_|jinit_|jpeg|jround_up|jdiv_round_up|jcopy_|jzero_far|jsimd_|decode_mcu|"
                      r"process_data_|start_pass|start_input_pass|finish_input_pass|consume_|decompress_|"
                      r"h2v|ycc_|gray_|rgb_|null_convert|grayscale_convert|read_markers|get_sos|get_sof|"
                      r"jpeg_idct|jpeg_fdct|quantize|prepare_range_limit_table|build_ycc|alloc_small|alloc_large|"
                      r"alloc_sarray|alloc_barray|realize_virt_arrays|access_virt_|free_pool|self_destruct|"
                      r"emit_message|output_message|format_message|reset_error_mgr|error_exit|skip_variable|"
                      r"next_marker|first_marker|read_restart_marker|examine_app|get_interesting_appn|"
                      r"save_marker|reset_marker_reader|get_d[hqr]t|get_dri|get_soi|get_app0|get_app14|"
                      r"master_selection|prepare_for_output_pass|finish_output_pass|use_merged_upsample|"
                      r"set_bottom_pointers|set_wraparound_pointers|make_funny_pointers|process_restart|"
                      r"fill_bit_buffer|jpeg_huff_decode|jpeg_make_d_derived_tbl|std_huff_tables|"
                      r"default_decompress_parms|post_process_|sep_upsample|fullsize_upsample|noop_upsample|"
                      r"int_upsample|merged_|upsample|arith_|get_buffer|get_ac_|get_dc_|process_data)"),
    ("libtiff", r"^(_?TIFF|tif|Fax|LZW|Pred|PackBits|NotConfigured|ZIP|JPEG|OJPEG|Thunder|NeXT|DumpMode|"
                r"_TIFF|horAcc|horDiff|fpAcc|fpDiff|swabHor|Fax3|Fax4|LogLuv|uv_|Luv|Log16|Log24|Log32|"
                r"ByteCount|EstimateStripByteCounts|ChopUpSingle|allocChoppedUpStripArrays|"
                r"setByteArray|setDoubleArrayOneValue|checkInkNamesString|_tiff|DumpFixupTags|"
                r"gtTile|gtStrip|put|BuildMapBitdepth16To8|BuildMapUaToAa|makebwmap|makecmap|setupMap|"
                r"checkcmap|cvtcmap|initYCbCr|initCIELab|PickContig|PickSeparate)"),
    ("SDL2 (BMP)", r"^(SDL_|SDL2?_|BMP|Blit|SDL)"),
    ("C and C++ runtimes", r"^(std::|__|operator|_ZN|_ZNS|_ZNK|_ZSt|_Z|mem|str|malloc|free|calloc|realloc|"
                           r"dlmalloc|dlfree|dlrealloc|sbrk|emscripten_|printf|fprintf|vfprintf|snprintf|sprintf|"
                           r"vsnprintf|fwrite|fputs|fopen|fclose|fread|fseek|ftell|fflush|fmt_|pop_arg|pad|"
                           r"out|getint|abort|exit|atexit|qsort|bsearch|setjmp|longjmp|sin|cos|tan|sqrt|pow|"
                           r"exp|log|floor|ceil|fmod|frexp|ldexp|scalbn|atan|asin|acos|round|lround|errno|"
                           r"isdigit|isspace|toupper|tolower|strtol|strtod|atoi|getenv|setenv|dlcalloc|"
                           r"stackAlloc|stackSave|stackRestore|fiprintf|wctomb|wcrtomb|a_|dummy|sn_write|"
                           r"do_read|init_mparams|sys_alloc|prepend_alloc|tmalloc|release_unused|"
                           r"dispose_chunk|internal_memalign|posix_memalign|aligned_alloc|cxa|"
                           r"asyncify_|dynCall|legalstub|legalfunc|fdopen|lseek|close|read|write|"
                           r"__stdio|__towrite|__toread|__fwritex|__lockfile|__unlockfile|__ofl|__errno)"),
]


def leb(data, pos):
    result, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return result, pos


def function_sizes(wasm):
    """{function index: body size} of the module's own functions."""
    pos, imported, sizes = 8, 0, {}
    while pos < len(wasm):
        section, pos = wasm[pos], pos + 1
        size, pos = leb(wasm, pos)
        end = pos + size
        if section == 2:  # imports: functions among them take the first indices
            count, p = leb(wasm, pos)
            for _ in range(count):
                for _ in range(2):
                    length, p = leb(wasm, p)
                    p += length
                kind = wasm[p]
                p += 1
                if kind == 0:
                    _, p = leb(wasm, p)
                    imported += 1
                elif kind == 1:
                    p += 1
                    flags, p = leb(wasm, p)
                    _, p = leb(wasm, p)
                    if flags & 1:
                        _, p = leb(wasm, p)
                elif kind == 2:
                    flags, p = leb(wasm, p)
                    _, p = leb(wasm, p)
                    if flags & 1:
                        _, p = leb(wasm, p)
                elif kind == 3:
                    p += 2
        elif section == 10:
            count, p = leb(wasm, pos)
            for i in range(count):
                body, p = leb(wasm, p)
                sizes[imported + i] = body
                p += body
        pos = end
    return sizes


def breakdown(page_path):
    with open(page_path, "rb") as f:
        page = f.read()
    text = page.decode("utf-8")
    figures = {"whole": len(page), "gzipped": len(gzip.compress(page, 9))}
    found = find_section(text, PICTURES_BEGIN, PICTURES_END)
    pictures_text = text[found[0]:found[1]] if found else ""
    figures["pictures (base64 in the page)"] = len(pictures_text.encode())
    figures["pictures (PNG bytes)"] = sum(len(data) for _, data in picture_elements(pictures_text))
    # The program: in its own element (platform/web/lift_program.py), or in
    # emscripten's JavaScript as a data: address in a page not lifted.
    match = (re.search(r'id="card-program">([A-Za-z0-9+/=]+)</script>', text) or
             re.search(r"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)", text))
    wasm = base64.b64decode(match.group(1)) if match else b""
    figures["wasm (base64 in the page)"] = len(match.group(1)) if match else 0
    figures["wasm"] = len(wasm)
    rest = len(page) - figures["pictures (base64 in the page)"] - figures["wasm (base64 in the page)"]
    figures["JavaScript and HTML"] = rest
    scripts = re.findall(r"<script>(.*?)</script>", text, re.S)
    figures["emscripten's JavaScript"] = max((len(s.encode()) for s in scripts if "var Module=" in s[:200]),
                                             default=0)
    parts = {}
    symbols = page_path + ".symbols"
    if not os.path.exists(symbols):
        symbols = os.path.splitext(page_path)[0] + ".js.symbols"
    if wasm and os.path.exists(symbols):
        names = {}
        with open(symbols, encoding="utf-8", errors="replace") as f:
            for line in f:
                index, _, name = line.rstrip("\n").partition(":")
                if index.isdigit():
                    names[int(index)] = name
        for index, size in function_sizes(wasm).items():
            name = names.get(index, "")
            where = "the card's own code"
            for library, pattern in LIBRARY_PATTERNS:
                if re.match(pattern, name):
                    where = library
                    break
            parts[where] = parts.get(where, 0) + size
    return figures, parts


# The browser's own record of when the page's first content (the canvas with
# its first frame: the pages show nothing else) was presented on the screen.
FIRST_PAINT = ("var e = performance.getEntriesByName('first-contentful-paint')[0];"
               "return e ? e.startTime : 0;")


def first_frame(page):
    """ms from navigation to the first frame on the screen, in a fresh browser;
    to the animation frame the program's first swap waited for
    (Module.cardFirstFrameAt), the moment its first frame was handed over;
    and to the page's first contentful paint, its first sight."""
    with Chromium(640, 480) as browser:
        browser.driver.get(page_url(page))
        deadline = time.monotonic() + 60
        while True:
            handed = browser.run("return (window.Module && Module.cardFirstFrameAt) || 0;")
            shown = browser.run(FIRST_PAINT)
            if handed and shown:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("%s showed no frame" % page)
            time.sleep(0.02)
        if shown < handed:
            # The card's page shows its opening spread from its first paint,
            # before its first frame: the first contentful paint is that
            # spread, the first sight of the card (the third figure), and the
            # frame is timed by the animation frame it was handed over in.
            return handed, handed, shown
        return shown, handed, shown


def plain_page(card, folder):
    """plain_page.html with the card page's pictures and the page format it
    finds them by, written into folder."""
    with open(card, encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(HERE, "plain_page.html"), encoding="utf-8") as f:
        template = f.read()
    found = find_section(text, PICTURES_BEGIN, PICTURES_END)
    if found is None:
        raise RuntimeError("%s has no pictures between %r and %r" % (card, PICTURES_BEGIN, PICTURES_END))
    pictures = text[found[0]:found[1] + len(PICTURES_END)]
    page = template.replace(PICTURES_BEGIN + "\n" + PICTURES_END, pictures).replace("PAGE_FORMAT", page_format_script())
    path = os.path.join(folder, "plain_page.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)
    return path


# The animation frame after the page's first draw, which both the card's page
# (Module.cardFirstFrameAt) and the plain page (cardFirstFrameAt) note.
FIRST_FRAME_MARK = "return (window.Module && Module.cardFirstFrameAt) || window.cardFirstFrameAt || 0;"


def first_frame_mark(engine, page):
    """ms from navigation to the animation frame after the page's first draw,
    in a fresh browser."""
    with browsers.start(engine, 640, 480) as browser:
        browser.open(page_url(page))
        deadline = time.monotonic() + 60
        while True:
            mark = browser.run(FIRST_FRAME_MARK)
            if mark:
                return mark
            if time.monotonic() > deadline:
                raise RuntimeError("%s drew no frame in %s" % (page, engine))
            time.sleep(0.02)


def against_plain_page(card, engines, runs, before=None):
    folder = tempfile.mkdtemp(prefix="card-bench-")
    try:
        plain = plain_page(card, folder)
        for engine in engines:
            card_times, plain_times, before_times = [], [], []
            for _ in range(runs):
                plain_times.append(first_frame_mark(engine, plain))
                card_times.append(first_frame_mark(engine, card))
                if before:
                    before_times.append(first_frame_mark(engine, before))
            card_ms, plain_ms = statistics.median(card_times), statistics.median(plain_times)
            print("navigation to the animation frame after the first draw, %s, median of %d loads each:"
                  % (engine, runs))
            print("  card %.0f ms, the same spread without WebAssembly %.0f ms: %.2f x (goal at most 1.5 x: %s)"
                  % (card_ms, plain_ms, card_ms / plain_ms, "met" if card_ms / plain_ms <= 1.5 else "MISSED"))
            if before:
                before_ms = statistics.median(before_times)
                print("  the page before (%s) %.0f ms: %.2f x the plain page; the card now %.2f x the page before"
                      % (before, before_ms, before_ms / plain_ms, card_ms / before_ms))
                print("  before loads: " + " ".join("%.0f" % t for t in before_times))
            print("  card loads:  " + " ".join("%.0f" % t for t in card_times))
            print("  plain loads: " + " ".join("%.0f" % t for t in plain_times))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# Added to every page before its own scripts: the times of the steps of its
# start-up that the browser's own calls show (the program compiled and
# made, the WebGL context asked for and made, the first texture upload and
# the first draw), the WebGL calls made up to the first frame, and that
# frame (the first animation frame after a draw).
STEP_TIMES = """
(function() {
  var t = window.cardSteps = {glCalls: 0};
  function now() { return performance.now(); }
  document.addEventListener('DOMContentLoaded', function() { t.read = now(); });
  var compile = WebAssembly.compile, instantiate = WebAssembly.instantiate;
  WebAssembly.compile = function() {
    return compile.apply(WebAssembly, arguments).then(function(m) { t.compiled = t.compiled || now(); return m; });
  };
  WebAssembly.instantiate = function() {
    return instantiate.apply(WebAssembly, arguments).then(function(r) { t.made = t.made || now(); return r; });
  };
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function() {
    t.contextAsked = t.contextAsked || now();
    var context = getContext.apply(this, arguments);
    t.contextMade = t.contextMade || now();
    return context;
  };
  var gl = WebGLRenderingContext.prototype;
  Object.getOwnPropertyNames(gl).forEach(function(name) {
    var d = Object.getOwnPropertyDescriptor(gl, name);
    if (!d || typeof d.value != 'function') return;
    var call = d.value;
    gl[name] = function() {
      if (!t.frame) {
        ++t.glCalls;
        if (name == 'texImage2D') {
          t.upload = t.upload || now();
          t.uploaded = now();
        }
        if ((name == 'drawArrays' || name == 'drawElements') && !t.draw) t.draw = now();
      }
      return call.apply(this, arguments);
    };
  });
  var raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function(f) {
    if (t.draw && !t.swapped) t.swapped = now();
    return raf.call(window, function(time) {
      if (t.draw && !t.frame) t.frame = now();
      return f(time);
    });
  };
})();"""
MARKS = """
    var s = window.cardSteps, marks = {};
    performance.getEntriesByType('mark').forEach(function(m) { marks[m.name] = m.startTime; });
    s.window = marks['card window']; s.gl = marks['card gl'];
    return s.frame ? s : null;"""


def step_times(page, throttle):
    """The start-up steps' times of one load (ms from navigation), in a fresh
    headless Chromium with the CPU slowed down throttle times."""
    with Chromium(640, 480) as browser:
        if throttle > 1:
            browser.cdp("Emulation.setCPUThrottlingRate", {"rate": throttle})
        browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": STEP_TIMES})
        browser.driver.get(page_url(page))
        deadline = time.monotonic() + 120
        while True:
            steps = browser.run(MARKS)
            if steps:
                return steps
            if time.monotonic() > deadline:
                raise RuntimeError("%s drew no frame" % page)
            time.sleep(0.02)


# The card's steps: (name, from, to), each a step time of step_times.
# The steps follow one another; the program is compiled while the page is
# still read, so its compiling and making are shown as moments, not steps.
CARD_STEPS = [
    ("start-up: to the program running, its window made", None, "window"),
    ("  (the program compiled at)", None, "compiled"),
    ("  (the program made at)", None, "made"),
    ("  (the page read at, its scripts run)", None, "read"),
    ("GL set-up (WebGL context, OpenGL emulation)", "window", "gl"),
    ("decoding the pictures (to the first upload)", "gl", "upload"),
    ("first draw: the textures uploaded", "upload", "uploaded"),
    ("first draw: drawn and handed over (the swap)", "uploaded", "swapped"),
    ("first draw: to the animation frame after it", "swapped", "frame"),
]
PLAIN_STEPS = [
    ("the page read, its scripts run", None, "read"),
    ("  (its WebGL context made at)", None, "contextMade"),
    ("decoding the pictures (to the first upload)", "read", "upload"),
    ("first draw: the textures uploaded", "upload", "uploaded"),
    ("first draw: drawn", "uploaded", "swapped"),
    ("first draw: to the animation frame after it", "swapped", "frame"),
]


def breakdown_of_first_frame(card, throttles, runs, before=None):
    folder = tempfile.mkdtemp(prefix="card-bench-")
    try:
        plain = plain_page(card, folder)
        pages = [("card", card, CARD_STEPS), ("plain page", plain, PLAIN_STEPS)]
        if before:
            pages.insert(1, ("page before", before, CARD_STEPS))
        for throttle in throttles:
            loads = {name: [] for name, _, _ in pages}
            for _ in range(runs):
                for name, page, _ in pages:
                    loads[name].append(step_times(page, throttle))
            print("where the time to the first frame goes, headless Chromium%s, medians of %d loads each (ms):"
                  % (", CPU %g x slower" % throttle if throttle > 1 else "", runs))
            frames = {}
            for name, _, steps in pages:
                frame = statistics.median(s["frame"] for s in loads[name])
                frames[name] = frame
                calls = statistics.median(s["glCalls"] for s in loads[name])
                print("  %s: first frame at %.0f ms, %d WebGL calls before it" % (name, frame, calls))
                for step, begin, end in steps:
                    took = [s[end] - (s[begin] if begin else 0) for s in loads[name]
                            if s.get(end) is not None and (begin is None or s.get(begin) is not None)]
                    if took:
                        print("    %-52s %7.1f" % (step, statistics.median(took)))
            print("  the card's first frame: %.2f x the plain page's (goal at most 1.5 x: %s)"
                  % (frames["card"] / frames["plain page"],
                     "met" if frames["card"] / frames["plain page"] <= 1.5 else "MISSED"))
            if before:
                print("  the page before: %.2f x the plain page's; the card now %.2f x the page before"
                      % (frames["page before"] / frames["plain page"], frames["card"] / frames["page before"]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# The card's context lost, and given back a little later; the page's clock
# when the browser says it is back (webglcontextrestored, heard on the stage
# before the card hears it), and the card drawn again on a canvas of its own
# and at rest (its spread handed to the browser).
LOSE = """
    var canvas = document.querySelector('#card-stage canvas');
    window.cardLoss = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
    window.cardLostCanvas = canvas.id;
    window.cardRestoredAt = 0;
    canvas.addEventListener('webglcontextlost', function() {
        setTimeout(function() { cardLoss.restoreContext(); }, 200);
    });
    canvas.parentNode.addEventListener('webglcontextrestored', function(e) {
        if (e.target === canvas) window.cardRestoredAt = performance.now();
    }, true);
    cardLoss.loseContext();"""
DRAWN_AGAIN = """
    var c = document.querySelector('#card-stage canvas');
    return cardRestoredAt && c && c.id != cardLostCanvas && Module.cardResting
        ? [Module.cardRestedAt - cardRestoredAt, Module.cardFirstFrameAt] : null;"""


def context_given_back(engine, card, times):
    """ms from the browser giving a lost WebGL context back to the card
    drawn again and at rest, `times` times in one page; and the page's own
    first frame (navigation to the animation frame after its first swap)."""
    took = []
    with browsers.start(engine, 640, 480) as browser:
        browser.open(page_url(card))
        first = None
        for _ in range(times):
            deadline = time.monotonic() + 60
            while not browser.run("return !!(window.Module && Module.cardResting);"):
                if time.monotonic() > deadline:
                    raise RuntimeError("the card never came to rest in %s" % engine)
                time.sleep(0.02)
            browser.run(LOSE)
            while True:
                answer = browser.run(DRAWN_AGAIN)
                if answer:
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError("the card was not drawn again in %s" % engine)
                time.sleep(0.02)
            took.append(answer[0])
            first = answer[1]
    return took, first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("card")
    parser.add_argument("bare")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--browsers", default="chromium,webkit",
                        help="where the card is measured against the plain page (comma-separated)")
    parser.add_argument("--restores", type=int, default=5,
                        help="lost WebGL contexts given back to the card, in each of those browsers")
    parser.add_argument("--throttle", default="1,4",
                        help="CPU slow-downs the start-up's breakdown is measured at (comma-separated; none: '')")
    parser.add_argument("--before", help="the card's page before a change, measured beside it")
    args = parser.parse_args()

    figures, parts = breakdown(args.card)
    old = breakdown(args.before)[0] if args.before else None
    print("size of %s" % args.card + (" (and of the page before, %s)" % args.before if old else ""))
    for name, value in figures.items():
        print("  %-32s %10d bytes  %8.2f MiB" % (name, value, value / 2**20) +
              ("   before %10d bytes (%+d)" % (old[name], value - old[name]) if old else ""))
    if parts:
        total = sum(parts.values())
        print("  the wasm's code by origin (function bodies, %d bytes):" % total)
        for name, value in sorted(parts.items(), key=lambda kv: -kv[1]):
            print("    %-30s %10d bytes  %5.1f %%" % (name, value, 100.0 * value / total))
    print("  goal: the file at most 2 MB (2000000 bytes): %s" % ("met" if figures["whole"] <= 2000000 else "MISSED"))

    engines = [e for e in args.browsers.split(",") if e]
    for engine in engines if args.restores > 0 else []:
        took, first = context_given_back(engine, args.card, args.restores)
        median = statistics.median(took)
        print("a lost WebGL context given back to the card drawn again and at rest, %s, median of %d:" %
              (engine, len(took)))
        print("  %.0f ms (goal within a second: %s); %.2f x the page's own first frame, %.0f ms from navigation"
              % (median, "met" if median <= 1000 else "MISSED", median / first, first))
        print("  each: " + " ".join("%.0f" % t for t in took))

    if args.runs < 1:
        return 0
    throttles = [float(x) for x in args.throttle.split(",") if x]
    if throttles:
        breakdown_of_first_frame(args.card, throttles, args.runs, args.before)
    card_loads, bare_loads = [], []
    for _ in range(args.runs):
        bare_loads.append(first_frame(args.bare))
        card_loads.append(first_frame(args.card))
    card_times, bare_times = [t[0] for t in card_loads], [t[0] for t in bare_loads]
    card, bare = statistics.median(card_times), statistics.median(bare_times)
    print("navigation to the first frame on the screen (the first contentful paint), headless Chromium, "
          "median of %d loads each:" % args.runs)
    print("  card %.0f ms, bare WebGL page %.0f ms: %.2f x (goal at most 1.5 x: %s)"
          % (card, bare, card / bare, "met" if card / bare <= 1.5 else "MISSED"))
    print("  card loads:  " + " ".join("%.0f" % t for t in card_times))
    print("  bare loads:  " + " ".join("%.0f" % t for t in bare_times))
    # The frame handed over is not yet shown: the browser still draws it (for
    # the card, compiling the OpenGL emulation's shaders and drawing the
    # textured pages in software, about a quarter of a second here).
    card_handed = statistics.median(t[1] for t in card_loads)
    bare_handed = statistics.median(t[1] for t in bare_loads)
    print("  to the animation frame after the first swap (frame handed over, not yet shown): "
          "card %.0f ms, bare %.0f ms: %.2f x" % (card_handed, bare_handed, card_handed / bare_handed))
    # The card's page shows its opening spread from its first paint.
    card_sight = statistics.median(t[2] for t in card_loads)
    print("  the first sight of the card (its first contentful paint, the opening spread or the frame): "
          "%.0f ms, %.2f x the bare page's first frame" % (card_sight, card_sight / bare))
    against_plain_page(args.card, engines, args.runs, args.before)
    return 0


if __name__ == "__main__":
    sys.exit(main())
