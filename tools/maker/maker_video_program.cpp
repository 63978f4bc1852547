// maker_video_program.cpp - the maker page's video and animated picture: the
// card made of the person's pictures, drawn by the book's own code frame by
// frame at the moments bookshot --animate draws (PlanCardVideo for the MP4,
// PlanCardAnimation for the GIF), through WebGL on a canvas of the page's
// (offscreen_gl_web.cpp), and written by bookshot's writers (OpenH264 in
// bookshot's MP4 file; giflib) into a file in memory. The GIF's writer sees
// every frame twice, first to choose its palette (WantsPalettePass), as
// bookshot's WriteCardAnimation shows them. The page hands it the PNGs it
// puts into the card, opens the video, and asks for one step at a time, so
// that it answers between frames and shows how far the video is.
//
// A module is made for one video: the book's pictures are looked up once and
// kept for the program's life, as the lookup's callers expect.
#include <emscripten.h>

#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "platform/offscreen_gl.h"
#include "resources/builtin_resources.h"
#include "resources/card_pictures.h"
#include "resources/resources.h"
#include "tools/bookshot/card_animation.h"
#include "tools/bookshot/gif_writer.h"
#include "tools/bookshot/video_writer.h"

namespace {

const char kMp4Path[] = "/happy-birthday.mp4";
const char kGifPath[] = "/happy-birthday.gif";

struct Given {
    std::string type;
    std::vector<unsigned char> bytes;
    EmbeddedResource entry;
};

// The pictures the page gave, by resource identifier.
std::map<std::uint16_t, Given>& Pictures() {
    static std::map<std::uint16_t, Given>* pictures = new std::map<std::uint16_t, Given>;
    return *pictures;
}

struct Video {
    const char* path = nullptr;
    std::vector<AnimationStep> plan;
    bool palettePass = false;  // drawing the frames for the GIF's palette first
    std::size_t next = 0;      // the next step of the pass
    std::size_t done = 0;      // steps done in both passes
    std::unique_ptr<AnimationWriter> writer;
    std::vector<unsigned char> pending, frame;  // the frame not yet written and the one just drawn
    std::uint32_t pendingMs = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> file;
};

Video* video = nullptr;
std::string problem;

int Fail(const std::string& why) {
    problem = why;
    if (video != nullptr) {
        video->writer.reset();  // removes an unfinished file
        if (video->path != nullptr) std::remove(video->path);
    }
    delete video;
    video = nullptr;
    CloseBookScene();
    return -1;
}

// Hands on the frame waiting for its length: to the palette, or written.
bool Emit(std::string* error) {
    if (video->palettePass) {
        video->writer->AddPaletteSample(video->pending.data());
        return true;
    }
    return video->writer->AddFrame(video->pending.data(), video->pendingMs, error);
}

bool ReadFile(const char* path, std::vector<unsigned char>* bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

// The book looks its pictures up here: those the page gave (video_picture).
const EmbeddedResource* FindBuiltInResource(std::uint16_t id, const char* type) {
    if (IsIntegerResourceType(type)) return nullptr;
    auto it = Pictures().find(id);
    if (it == Pictures().end()) return nullptr;
    std::string a = it->second.type, b = type;
    for (char& c : b) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return a == b ? &it->second.entry : nullptr;
}

extern "C" {

// The picture of a place of the card (0 the border, 1 to 5 the pages), its
// PNG as the card carries it; copied. 0 for a place that is not one.
EMSCRIPTEN_KEEPALIVE int video_picture(int role, const unsigned char* bytes, std::size_t size) {
    if (role < 0 || role >= 6 || (bytes == nullptr && size > 0)) return 0;
    const std::uint16_t id = static_cast<std::uint16_t>(kCardPictures[role].id);
    Given& given = Pictures()[id];
    given.type = kPictureType;
    given.bytes.assign(bytes, bytes + size);
    given.entry = EmbeddedResource{id, given.type.c_str(), given.bytes.data(), given.bytes.size()};
    return 1;
}

// Lays the book out from the pictures given and opens the file: format 0 the
// MP4 video, 1 the GIF. The number of steps it takes (each one frame drawn;
// the GIF's frames are drawn twice), -1 when it cannot be made (video_problem
// says why).
EMSCRIPTEN_KEEPALIVE int video_open(int format) {
    Fail("");  // whatever was made before is dropped
    problem.clear();
    if (format != 0 && format != 1) return Fail("no such format");
    std::string error;
    // Said in the page's words where the browser has no WebGL.
    OffscreenContext* probe = OffscreenCreate(640, 480);
    if (probe == nullptr) return Fail("this browser cannot draw with WebGL, or has it turned off");
    OffscreenDestroy(probe);
    // The scene's own size, as bookshot --animate draws it (the card's 640 x 480).
    if (!OpenBookScene(false, 0, 0, &error)) return Fail(error);
    video = new Video;
    video->plan = format == 0 ? PlanCardVideo(pageCount, false) : PlanCardAnimation(pageCount, false);
    for (const AnimationStep& step : video->plan) {
        if (!CheckBookFrame(step.request, &error)) return Fail(error);
    }
    // The first frame gives the size; it is drawn again in its turn.
    if (!RenderBookFrame(video->plan[0].request, &video->frame, &video->width, &video->height)) {
        return Fail("the first frame could not be drawn");
    }
    video->path = format == 0 ? kMp4Path : kGifPath;
    video->writer = format == 0 ? OpenVideoWriter(kMp4Path, video->width, video->height, &error)
                                : OpenGifWriter(kGifPath, video->width, video->height, video->plan.size(), &error);
    if (video->writer == nullptr) return Fail(error);
    video->palettePass = video->writer->WantsPalettePass();
    return static_cast<int>(video->plan.size() * (video->palettePass ? 2 : 1));
}

// Draws the next step and hands on the frame before it once it is known how
// long it stays (identical neighbours are one frame, as bookshot merges them);
// the last step finishes the file. The number of steps done, -1 on failure.
EMSCRIPTEN_KEEPALIVE int video_step() {
    if (video == nullptr) return Fail(problem.empty() ? "nothing is being made" : problem);
    if (!video->file.empty()) return static_cast<int>(video->done);
    const AnimationStep& step = video->plan[video->next];
    int w = 0, h = 0;
    if (!RenderBookFrame(step.request, &video->frame, &w, &h) || w != video->width || h != video->height) {
        return Fail("frame " + std::to_string(video->next + 1) + " could not be drawn");
    }
    std::string error;
    if (video->next > 0 && video->frame == video->pending) {
        video->pendingMs += step.durationMs;
    } else {
        if (video->next > 0 && !Emit(&error)) return Fail(error);
        video->pending.swap(video->frame);
        video->pendingMs = step.durationMs;
    }
    ++video->next;
    ++video->done;
    if (video->next < video->plan.size()) return static_cast<int>(video->done);
    if (!Emit(&error)) return Fail(error);
    if (video->palettePass) {
        video->palettePass = false;  // and now the frames again, written
        video->next = 0;
        return static_cast<int>(video->done);
    }
    if (!video->writer->Finish(&error)) return Fail(error);
    video->writer.reset();
    CloseBookScene();
    if (!ReadFile(video->path, &video->file) || video->file.empty()) return Fail("the file could not be read back");
    std::remove(video->path);
    return static_cast<int>(video->done);
}

// The finished video's bytes and their number (0 before it is finished).
EMSCRIPTEN_KEEPALIVE const unsigned char* video_bytes() {
    return video != nullptr && !video->file.empty() ? video->file.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int video_size() {
    return video != nullptr ? static_cast<int>(video->file.size()) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* video_problem() { return problem.c_str(); }

}  // extern "C"

int main() { return 0; }
