// bookshot - draws one frame of the card's book offscreen and writes it as PNG,
// or the whole card as an animated GIF or WebP, or as an MP4 video.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/bookshot/book_frame.h"
#include "tools/bookshot/card_animation.h"
#include "tools/common/png_writer.h"

namespace {

// Parses the command line into either a single frame request or a whole animation, opens the book
// scene, draws, and closes the scene again before reporting the outcome. Option values are checked
// while parsing, and conflicts between options after it, so their order does not matter. The exit
// code is 0 on success, 1 when opening, drawing or writing fails and 2 for a bad command line.
const char kUsage[] =
    "usage: bookshot [--page N] [--turn none|forward|backward] [--ms M] [--tilt] [--fullscreen]\n"
    "                [--size WxH] --out FILE.png\n"
    "       bookshot [--tilt] [--fullscreen] [--size WxH] --animate FILE.gif|FILE.webp|FILE.mp4\n"
    "  --page N        the spread shown (its left page, even), or the one a turn leads to; default 0\n"
    "  --turn STATE    none, forward or backward; default none\n"
    "  --ms M          milliseconds of the turn in this frame (0 to 4294967295); default 0\n"
    "  --tilt          the book leans back by 30 degrees\n"
    "  --fullscreen    lay the scene out as in fullscreen\n"
    "  --size WxH      the window size after a resize (1 to 16384 each); default the scene size\n"
    "  --out FILE      the PNG to write\n"
    "  --animate FILE  write the whole card, looping, as an animated GIF or WebP (by the extension):\n"
    "                  1.5 s on each spread and every turn at 30 frames a second, forward to the\n"
    "                  last spread and backward to the first; a progress line goes to stderr when\n"
    "                  it is a terminal; FILE.mp4 is a video (H.264, 30 frames a second) of the\n"
    "                  turns forward, which stays 3 s on the last spread at its end\n";

// Returns the exit code, so that callers can report and leave in one statement.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "bookshot: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// A whole decimal number within [low, high]; nothing else around it.
bool ParseNumber(const char* text, unsigned long long low, unsigned long long high, unsigned long long* value) {
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // errno reports a number too large for the type; a character left at end rejects input such as
    // "12ms".
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

// Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
// no whole number. The outputs are written only when both halves are valid.
bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    const std::string w(text, x);
    unsigned long long a = 0, b = 0;
    if (!ParseNumber(w.c_str(), 1, 16384, &a) || !ParseNumber(x + 1, 1, 16384, &b)) return false;
    *width = static_cast<int>(a);
    *height = static_cast<int>(b);
    return true;
}

// The progress line: rewritten in place, ended by a newline when done. Only
// on a terminal; a log gets nothing.
class ProgressLine {
public:
    // Keeps the pointer, not a copy: path must outlive this object.
    explicit ProgressLine(const char* path) : path_(path), shown_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { End(); }

    void Update(const char* phase, std::size_t done, std::size_t total) {
        if (!shown_) return;
        // The carriage return goes back to the start of the line, and padding the phase to 16
        // characters covers what a longer phase name left there.
        std::fprintf(stderr, "\rbookshot: %s: %-16s %zu/%zu ", path_, phase, done, total);
        std::fflush(stderr);
        open_ = true;
    }

    // May be called repeatedly: open_ lets only the first call after an Update print the newline,
    // so the destructor adds none after an explicit End.
    void End() {
        if (open_) std::fputc('\n', stderr);
        open_ = false;
    }

private:
    const char* path_;
    bool shown_;
    bool open_ = false;
};

// Writes the whole card and returns the exit code. The plan is made only after the scene has
// opened, because it depends on pageCount.
int Animate(const char* path, AnimationFormat format, bool tilt, bool wantFullscreen, int width, int height) {
    std::string error;
    if (!OpenBookScene(wantFullscreen, width, height, &error)) {
        std::fprintf(stderr, "bookshot: %s\n", error.c_str());
        return 1;
    }
    ProgressLine line(path);
    const bool written = WriteCardAnimation(
        path, format, format == AnimationFormat::kMp4 ? PlanCardVideo(pageCount, tilt) : PlanCardAnimation(pageCount, tilt),
        [&line](const char* phase, std::size_t done, std::size_t total) { line.Update(phase, done, total); }, &error);
    // Ends the progress line first, so that an error message starts on a line of its own.
    line.End();
    CloseBookScene();
    if (!written) {
        std::fprintf(stderr, "bookshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    BookFrameRequest request;
    bool wantFullscreen = false;
    // Zero stands for no --size, as ParseSize accepts nothing below 1.
    int width = 0, height = 0;
    const char* out = nullptr;
    const char* animate = nullptr;
    // Set even when the value equals the default, so "--page 0" with --animate is refused too.
    bool frameChosen = false;  // --page, --turn or --ms given

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long long number = 0;
        if (arg == "--tilt") {
            request.tilt = true;
        } else if (arg == "--fullscreen") {
            wantFullscreen = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--page" || arg == "--turn" || arg == "--ms" || arg == "--size" || arg == "--out" ||
                   arg == "--animate") {
            if (!hasValue) return Usage(arg + " needs a value");
            // Takes the next argument as it is, even one that begins with dashes, and moves i past
            // it.
            const char* value = argv[++i];
            if (arg == "--page" || arg == "--turn" || arg == "--ms") frameChosen = true;
            if (arg == "--page") {
                if (!ParseNumber(value, 0, 1000000, &number)) return Usage("bad --page: " + std::string(value));
                request.page = static_cast<int>(number);
            } else if (arg == "--turn") {
                const std::string v = value;
                if (v == "none") {
                    request.turn = TURN_NONE;
                } else if (v == "forward") {
                    request.turn = TURN_FORWARD;
                } else if (v == "backward") {
                    request.turn = TURN_BACKWARD;
                } else {
                    return Usage("bad --turn: " + v);
                }
            } else if (arg == "--ms") {
                // The upper limit is the largest 32-bit value, so the cast below loses nothing.
                if (!ParseNumber(value, 0, 0xFFFFFFFFull, &number)) return Usage("bad --ms: " + std::string(value));
                request.ms = static_cast<std::uint32_t>(number);
            } else if (arg == "--size") {
                if (!ParseSize(value, &width, &height)) return Usage("bad --size: " + std::string(value));
            } else if (arg == "--animate") {
                if (*value == '\0') return Usage("--animate needs a file name");
                animate = value;
            } else {
                if (*value == '\0') return Usage("--out needs a file name");
                out = value;
            }
        } else {
            return Usage("unknown argument: " + arg);
        }
    }
    if (animate != nullptr) {
        if (out != nullptr) return Usage("--animate and --out cannot be given together");
        if (frameChosen) return Usage("--animate draws every frame itself: no --page, --turn or --ms");
        AnimationFormat format;
        if (!AnimationFormatOfPath(animate, &format)) {
            return Usage("--animate writes .gif, .webp or .mp4, not " + std::string(animate));
        }
        return Animate(animate, format, request.tilt, wantFullscreen, width, height);
    }
    if (out == nullptr) return Usage("--out is required");
    if (request.page % 2 != 0) return Usage("--page must be even (the left page of a spread)");

    std::string error;
    if (!OpenBookScene(wantFullscreen, width, height, &error)) {
        std::fprintf(stderr, "bookshot: %s\n", error.c_str());
        return 1;
    }
    // Runs with the scene open, unlike the checks above. A refused request counts as a usage
    // error, so it exits with 2 instead of 1.
    if (!CheckBookFrame(request, &error)) {
        CloseBookScene();
        return Usage(error);
    }
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    const bool drawn = RenderBookFrame(request, &rgb, &w, &h);
    // Closed before the result is tested, so both outcomes release the scene; the pixels live in
    // rgb and can still be written afterwards.
    CloseBookScene();
    if (!drawn) {
        std::fprintf(stderr, "bookshot: the frame could not be drawn\n");
        return 1;
    }
    if (!WritePngRgb(out, w, h, rgb.data(), PngRows::TopFirst, &error)) {
        std::fprintf(stderr, "bookshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
