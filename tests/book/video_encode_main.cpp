// video_encode_main.cpp - the video writer (video_writer.h) on frames made
// here, for comparing its builds: the same frames, the same bytes, on Linux
// and on the web. A moving pattern of fine detail in every channel, with
// pauses (frames that last several frames of the video) among the moves.
//
// Usage: video_encode OUT.mp4; exit 0 when written, 1 with a message.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bookshot/video_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: video_encode OUT.mp4\n");
        return 2;
    }
    const int w = 640, h = 480;
    std::string error;
    std::unique_ptr<AnimationWriter> writer = OpenVideoWriter(argv[1], w, h, &error);
    if (writer == nullptr) {
        std::fprintf(stderr, "video_encode: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int f = 0; f < 90; ++f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                p[0] = static_cast<unsigned char>(x + f * 4);
                p[1] = static_cast<unsigned char>(y * 2 + x / 3);
                p[2] = static_cast<unsigned char>((x ^ y) + f);
            }
        }
        const std::uint32_t ms = f % 10 == 0 ? 500 : 33;
        if (!writer->AddFrame(rgb.data(), ms, &error)) {
            std::fprintf(stderr, "video_encode: %s\n", error.c_str());
            return 1;
        }
    }
    if (!writer->Finish(&error)) {
        std::fprintf(stderr, "video_encode: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
