// mp4_file.cpp - ftyp, moov and mdat's header of an MP4 file with one H.264 track.
#include "tools/bookshot/mp4_file.h"

#include <cstddef>
#include <limits>

namespace {

// Samples are grouped in chunks of this many (one second at 30 frames a
// second): the chunk table stays short and a player reads a second at a time.
const std::uint32_t kSamplesPerChunk = 30;

// The movie's own clock (mvhd, tkhd): milliseconds.
const std::uint32_t kMovieTimescale = 1000;

// The language "und" (undetermined), packed as three 5-bit letters.
const std::uint16_t kUndetermined = ((('u' - 0x60) << 10) | (('n' - 0x60) << 5) | ('d' - 0x60));

class Boxes {
public:
    void U8(unsigned v) { bytes_.push_back(static_cast<unsigned char>(v)); }
    void U16(unsigned v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Bytes(const std::vector<unsigned char>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    void Text(const char* fourcc) {
        for (int i = 0; i < 4; ++i) U8(static_cast<unsigned char>(fourcc[i]));
    }

    // A box opened with its type; its size is written when it is closed.
    std::size_t Open(const char* type) {
        const std::size_t at = bytes_.size();
        U32(0);
        Text(type);
        return at;
    }
    // A full box: a box with a version and flags.
    std::size_t OpenFull(const char* type, unsigned version, std::uint32_t flags) {
        const std::size_t at = Open(type);
        U32((std::uint32_t{version} << 24) | flags);
        return at;
    }
    void Close(std::size_t at) {
        const std::uint32_t size = static_cast<std::uint32_t>(bytes_.size() - at);
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<unsigned char>(size >> (24 - 8 * i));
    }

    // The unity transformation of mvhd and tkhd.
    void Matrix() {
        const std::uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
        for (std::uint32_t v : m) U32(v);
    }

    std::size_t Size() const { return bytes_.size(); }
    std::vector<unsigned char>& Data() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

void WriteFtyp(Boxes* b) {
    const std::size_t ftyp = b->Open("ftyp");
    b->Text("isom");
    b->U32(0x200);
    b->Text("isom");
    b->Text("iso2");
    b->Text("avc1");
    b->Text("mp41");
    b->Close(ftyp);
}

// The sample description: avc1 with its decoder configuration (avcC).
void WriteStsd(const Mp4Video& v, Boxes* b) {
    const std::size_t stsd = b->OpenFull("stsd", 0, 0);
    b->U32(1);
    const std::size_t avc1 = b->Open("avc1");
    b->Zeros(6);
    b->U16(1);  // data reference index
    b->Zeros(16);
    b->U16(static_cast<unsigned>(v.width));
    b->U16(static_cast<unsigned>(v.height));
    b->U32(0x00480000);  // 72 dpi
    b->U32(0x00480000);
    b->U32(0);
    b->U16(1);       // one frame a sample
    b->Zeros(32);    // no compressor name
    b->U16(0x0018);  // colour, no alpha
    b->U16(0xFFFF);
    const std::size_t avcc = b->Open("avcC");
    b->U8(1);
    b->U8(v.sps[1]);  // profile, its constraint flags, level: as the SPS has them
    b->U8(v.sps[2]);
    b->U8(v.sps[3]);
    b->U8(0xFC | 3);  // NAL lengths of 4 bytes
    b->U8(0xE0 | 1);  // one SPS
    b->U16(static_cast<unsigned>(v.sps.size()));
    b->Bytes(v.sps);
    b->U8(1);  // one PPS
    b->U16(static_cast<unsigned>(v.pps.size()));
    b->Bytes(v.pps);
    b->Close(avcc);
    b->Close(avc1);
    b->Close(stsd);
}

void WriteStbl(const Mp4Video& v, std::uint32_t firstSampleOffset, Boxes* b) {
    const std::uint32_t count = static_cast<std::uint32_t>(v.sampleSizes.size());
    const std::size_t stbl = b->Open("stbl");
    WriteStsd(v, b);

    const std::size_t stts = b->OpenFull("stts", 0, 0);
    b->U32(1);
    b->U32(count);
    b->U32(v.sampleDuration);
    b->Close(stts);

    const std::size_t stss = b->OpenFull("stss", 0, 0);
    b->U32(static_cast<std::uint32_t>(v.syncSamples.size()));
    for (std::uint32_t s : v.syncSamples) b->U32(s);
    b->Close(stss);

    const std::uint32_t fullChunks = count / kSamplesPerChunk;
    const std::uint32_t rest = count % kSamplesPerChunk;
    const std::size_t stsc = b->OpenFull("stsc", 0, 0);
    b->U32((fullChunks > 0 ? 1 : 0) + (rest > 0 ? 1 : 0));
    if (fullChunks > 0) {
        b->U32(1);
        b->U32(kSamplesPerChunk);
        b->U32(1);
    }
    if (rest > 0) {
        b->U32(fullChunks + 1);
        b->U32(rest);
        b->U32(1);
    }
    b->Close(stsc);

    const std::size_t stsz = b->OpenFull("stsz", 0, 0);
    b->U32(0);  // sizes differ: one each
    b->U32(count);
    for (std::uint32_t s : v.sampleSizes) b->U32(s);
    b->Close(stsz);

    const std::size_t stco = b->OpenFull("stco", 0, 0);
    b->U32(fullChunks + (rest > 0 ? 1 : 0));
    std::uint32_t offset = firstSampleOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i % kSamplesPerChunk == 0) b->U32(offset);
        offset += v.sampleSizes[i];
    }
    b->Close(stco);
    b->Close(stbl);
}

void WriteMoov(const Mp4Video& v, std::uint32_t firstSampleOffset, Boxes* b) {
    const std::uint64_t trackDuration = std::uint64_t{v.sampleDuration} * v.sampleSizes.size();
    const std::uint32_t movieDuration =
        static_cast<std::uint32_t>((trackDuration * kMovieTimescale + v.timescale / 2) / v.timescale);

    const std::size_t moov = b->Open("moov");
    const std::size_t mvhd = b->OpenFull("mvhd", 0, 0);
    b->U32(0);  // created and modified: unknown, so that the same card makes the same file
    b->U32(0);
    b->U32(kMovieTimescale);
    b->U32(movieDuration);
    b->U32(0x00010000);  // rate 1.0
    b->U16(0x0100);      // volume 1.0
    b->Zeros(10);
    b->Matrix();
    b->Zeros(24);
    b->U32(2);  // the next track's ID
    b->Close(mvhd);

    const std::size_t trak = b->Open("trak");
    const std::size_t tkhd = b->OpenFull("tkhd", 0, 0x3);  // enabled, in the movie
    b->U32(0);
    b->U32(0);
    b->U32(1);  // track ID
    b->U32(0);
    b->U32(movieDuration);
    b->Zeros(8);
    b->U16(0);  // layer
    b->U16(0);  // alternate group
    b->U16(0);  // volume: a video track has none
    b->U16(0);
    b->Matrix();
    b->U32(static_cast<std::uint32_t>(v.width) << 16);
    b->U32(static_cast<std::uint32_t>(v.height) << 16);
    b->Close(tkhd);

    const std::size_t mdia = b->Open("mdia");
    const std::size_t mdhd = b->OpenFull("mdhd", 0, 0);
    b->U32(0);
    b->U32(0);
    b->U32(v.timescale);
    b->U32(static_cast<std::uint32_t>(trackDuration));
    b->U16(kUndetermined);
    b->U16(0);
    b->Close(mdhd);

    const std::size_t hdlr = b->OpenFull("hdlr", 0, 0);
    b->U32(0);
    b->Text("vide");
    b->Zeros(12);
    for (const char* c = "VideoHandler"; *c != '\0'; ++c) b->U8(static_cast<unsigned char>(*c));
    b->U8(0);
    b->Close(hdlr);

    const std::size_t minf = b->Open("minf");
    const std::size_t vmhd = b->OpenFull("vmhd", 0, 1);
    b->Zeros(8);
    b->Close(vmhd);
    const std::size_t dinf = b->Open("dinf");
    const std::size_t dref = b->OpenFull("dref", 0, 0);
    b->U32(1);
    const std::size_t url = b->OpenFull("url ", 0, 1);  // the samples are in this file
    b->Close(url);
    b->Close(dref);
    b->Close(dinf);
    WriteStbl(v, firstSampleOffset, b);
    b->Close(minf);
    b->Close(mdia);
    b->Close(trak);

    if (!v.tool.empty()) {
        // A QuickTime text item: its length, its language, its text.
        const std::size_t udta = b->Open("udta");
        const std::size_t too = b->Open("\xA9too");
        b->U16(static_cast<unsigned>(v.tool.size()));
        b->U16(kUndetermined);
        for (char c : v.tool) b->U8(static_cast<unsigned char>(c));
        b->Close(too);
        b->Close(udta);
    }
    b->Close(moov);
}

}  // namespace

bool BuildMp4Header(const Mp4Video& v, std::vector<unsigned char>* header, std::string* error) {
    if (v.width < 1 || v.height < 1 || v.width > 0xFFFF || v.height > 0xFFFF) {
        *error = "no picture size for the video";
        return false;
    }
    if (v.timescale == 0 || v.sampleDuration == 0) {
        *error = "no frame rate for the video";
        return false;
    }
    if (v.sampleSizes.empty()) {
        *error = "the video has no frames";
        return false;
    }
    if (v.sps.size() < 4 || v.sps.size() > 0xFFFF || v.pps.empty() || v.pps.size() > 0xFFFF) {
        *error = "the encoder gave no usable SPS and PPS";
        return false;
    }
    if (v.syncSamples.empty() || v.syncSamples[0] != 1) {
        *error = "the video does not begin with a key frame";
        return false;
    }
    for (std::size_t i = 1; i < v.syncSamples.size(); ++i) {
        if (v.syncSamples[i] <= v.syncSamples[i - 1] || v.syncSamples[i] > v.sampleSizes.size()) {
            *error = "the key frames are out of order";
            return false;
        }
    }
    if (v.tool.size() > 0xFFFF) {
        *error = "the video's tag is too long";
        return false;
    }
    std::uint64_t data = 0;
    for (std::uint32_t s : v.sampleSizes) data += s;
    const std::uint64_t trackDuration = std::uint64_t{v.sampleDuration} * v.sampleSizes.size();

    Boxes probe;
    WriteFtyp(&probe);
    WriteMoov(v, 0, &probe);
    const std::uint64_t firstSample = probe.Size() + 8;  // mdat's header
    if (trackDuration > std::numeric_limits<std::uint32_t>::max() ||
        firstSample + data > std::numeric_limits<std::uint32_t>::max()) {
        *error = "the video is too long for an MP4 file of 32-bit offsets";
        return false;
    }

    Boxes b;
    WriteFtyp(&b);
    WriteMoov(v, static_cast<std::uint32_t>(firstSample), &b);
    b.U32(static_cast<std::uint32_t>(8 + data));
    b.Text("mdat");
    header->swap(b.Data());
    return true;
}
