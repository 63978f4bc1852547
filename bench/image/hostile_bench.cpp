// hostile_bench.cpp - what refusing a small hostile picture costs, against
// decoding the card's own border picture (640 x 480 PNG).
//
// Each hostile file is a few bytes to a few hundred kilobytes that claims far
// more than it holds: a PNG chunk of 2 GiB, a BMP or JPEG header of 16000 x
// 16000 or 8000 x 8000 over no data, a JPEG cut a third of the way into its
// scan, a PNG and a TIFF of 16384 x 16384 whose data is all zeros. For each the
// benchmark measures the CPU time of one refusal (Google Benchmark) and, in a
// child process of its own, the growth of the peak resident memory over one
// load. Goals: every refusal at most as slow as one decode of the border
// (ratio <= 1) and at most 256 MiB of memory; the table after the run says
// which are met.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image/image_kit.h"
#include "resources/resources.h"
#include "tests/image/generated_pictures.h"

namespace {

using picturegen::Bytes;

constexpr int kBorderId = 112;
constexpr double kMemoryGoalMiB = 256;

struct Hostile {
    std::string name;
    int format;
    Bytes bytes;
};

// A 640 x 480 photo-like JPEG, detail everywhere.
Bytes Photo() {
    return picturegen::EncodeJpeg(640, 480, [](int y, unsigned char* row, int width) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 3 + y);
            row[x * 3 + 1] = static_cast<unsigned char>(y * 2);
            row[x * 3 + 2] = static_cast<unsigned char>(x ^ y);
        }
    });
}

// An 8-bit RGB PNG of width x height, every byte zero, compressed row by row.
Bytes ZeroPng(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    picturegen::PutBe32(&ihdr, width);
    picturegen::PutBe32(&ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Bytes chunk = picturegen::PngChunk("IHDR", ihdr);
    out.insert(out.end(), chunk.begin(), chunk.end());
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit(&z, 9);
    Bytes row(static_cast<std::size_t>(width) * 3 + 1, 0), idat, buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk = picturegen::PngChunk("IDAT", idat);
    out.insert(out.end(), chunk.begin(), chunk.end());
    chunk = picturegen::PngChunk("IEND", {});
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<Hostile>& Files() {
    static std::vector<Hostile> files;
    if (!files.empty()) return files;
    const Bytes photo = Photo();
    files.push_back({"png_text_chunk_2GiB", KIT_FORMAT_PNG, picturegen::PngWithHugeChunk("tEXt")});
    files.push_back({"png_ztext_chunk_2GiB", KIT_FORMAT_PNG, picturegen::PngWithHugeChunk("zTXt")});
    files.push_back({"png_itext_chunk_2GiB", KIT_FORMAT_PNG, picturegen::PngWithHugeChunk("iTXt")});
    files.push_back({"png_16384x16384_zeros", KIT_FORMAT_PNG, ZeroPng(16384, 16384)});
    files.push_back({"tiff_16384x16384_zeros", KIT_FORMAT_TIFF,
                     picturegen::TiffFromStrips(16384, 16384, 64, 8,
                                                {picturegen::Deflate(Bytes(16384 * 3 * 64, 0))})});
    files.push_back({"bmp_header_16000x16000", KIT_FORMAT_BMP, picturegen::Bmp(16000, 16000, 24, 0, {0, 0, 0})});
    files.push_back({"bmp_header_8000x8000", KIT_FORMAT_BMP, picturegen::Bmp(8000, 8000, 24, 0, {0, 0, 0})});
    files.push_back({"jpeg_cut_third_with_end", KIT_FORMAT_JPEG, picturegen::JpegCutInsideScan(photo, true)});
    const Bytes grey = picturegen::EncodeJpeg(16, 16, [](int, unsigned char* row, int width) {
        std::memset(row, 128, static_cast<std::size_t>(width) * 3);
    });
    files.push_back({"jpeg_claims_16000x16000", KIT_FORMAT_JPEG, picturegen::JpegClaimingSize(grey, 16000, 16000)});
    files.push_back({"jpeg_claims_8000x8000", KIT_FORMAT_JPEG, picturegen::JpegClaimingSize(grey, 8000, 8000)});
    return files;
}

const EmbeddedResource* Border() { return FindEmbeddedResource(kBorderId, "PNG"); }

bool LoadOnce(const unsigned char* data, std::size_t size, int format) {
    KitImage image;
    return image.LoadMemory(data, size, format);
}

void BM_DecodeBorder(benchmark::State& state) {
    const EmbeddedResource* border = Border();
    if (border == nullptr) {
        state.SkipWithError("the border picture is not embedded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(LoadOnce(border->data, border->size, KIT_FORMAT_PNG));
}
BENCHMARK(BM_DecodeBorder)->Unit(benchmark::kMicrosecond);

void BM_Refuse(benchmark::State& state, const Hostile* file) {
    for (auto _ : state) {
        if (LoadOnce(file->bytes.data(), file->bytes.size(), file->format)) {
            state.SkipWithError("the hostile file was accepted");
            return;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(file->bytes.size());
}

// Peak resident memory growth of one load, in MiB, measured in a child process
// so that nothing the parent ever touched counts; -1 when the child failed.
double PeakGrowthMiB(const unsigned char* data, std::size_t size, int format) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        rusage before;
        getrusage(RUSAGE_SELF, &before);
        LoadOnce(data, size, format);
        rusage after;
        getrusage(RUSAGE_SELF, &after);
        double growth = (after.ru_maxrss - before.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
        ssize_t ignored = write(pipeEnds[1], &growth, sizeof growth);
        (void)ignored;
        _exit(0);
    }
    close(pipeEnds[1]);
    double growth = -1;
    if (child < 0 || read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return growth;
}

// Prints as usual and keeps each benchmark's CPU time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            seconds_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Hostile& file : Files()) {
        benchmark::RegisterBenchmark(("BM_Refuse/" + file.name).c_str(), BM_Refuse, &file)
            ->Unit(benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const EmbeddedResource* border = Border();
    auto borderTime = reporter.seconds_.find("BM_DecodeBorder");
    if (border == nullptr || borderTime == reporter.seconds_.end() || borderTime->second <= 0) return 0;
    const double borderMiB = PeakGrowthMiB(border->data, border->size, KIT_FORMAT_PNG);
    std::printf("\n%-28s %10s %12s %12s  %s\n", "refused file", "bytes", "time/border", "peak MiB", "goals");
    std::printf("%-28s %10zu %12s %12.1f\n", "(border, decoded)", border->size, "1.000", borderMiB);
    bool allMet = true;
    for (const Hostile& file : Files()) {
        auto time = reporter.seconds_.find("BM_Refuse/" + file.name);
        if (time == reporter.seconds_.end()) continue;  // filtered out, or accepted
        const double ratio = time->second / borderTime->second;
        const double peak = PeakGrowthMiB(file.bytes.data(), file.bytes.size(), file.format);
        const bool met = ratio <= 1.0 && peak >= 0 && peak <= kMemoryGoalMiB;
        allMet = allMet && met;
        std::printf("%-28s %10zu %12.3f %12.1f  %s\n", file.name.c_str(), file.bytes.size(), ratio, peak,
                    met ? "met" : "NOT met");
    }
    std::printf("every refusal at most one border decode and %.0f MiB: %s\n", kMemoryGoalMiB,
                allMet ? "met" : "NOT met");
    return 0;
}
