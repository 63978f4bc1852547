// mp4_file.h - the MP4 file (ISO base media) around one H.264 video track:
// ftyp, then moov (the index: every sample's size, place and time), then mdat
// (the samples), so that a player can start while the file is still arriving.
// No sound track, no edit list, one sample description; samples are H.264
// access units with 4-byte NAL lengths (as avcC declares), all of one duration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mp4Video {
    int width = 0, height = 0;
    std::uint32_t timescale = 0;     // units of the track's clock a second
    std::uint32_t sampleDuration = 0;  // every sample's, in those units
    std::vector<unsigned char> sps, pps;  // one of each, without start codes
    std::vector<std::uint32_t> sampleSizes;
    std::vector<std::uint32_t> syncSamples;  // 1-based numbers of the IDR samples, rising
    std::string tool;                        // the file's encoder tag (udta ©too); may be empty
};

// The bytes before the samples: ftyp, moov and mdat's header. The samples,
// in order and back to back, follow them in the file. False with a message
// when the description cannot make a file (no samples, no SPS or PPS, a
// first sample that is not a sync sample, a size past what 32-bit offsets
// reach).
bool BuildMp4Header(const Mp4Video& video, std::vector<unsigned char>* header, std::string* error);
