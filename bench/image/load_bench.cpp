// load_bench.cpp - what the loader costs over a bare libpng decode.
//
// Both decode the border picture's bytes (resource 112, 640 x 480, 8-bit RGB
// PNG) into a fresh RGB buffer. The loader adds the format choice, the lookup,
// the fit and the record (at its own size the record takes over the kit's
// store rather than copying it). The kit's decode alone is measured too. After
// the run the ratio of the loader's and the bare decode's CPU times (the
// medians, with --benchmark_repetitions) is printed; the goal is <= 1.2.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "resources/resources.h"

namespace {

constexpr int kBorderId = 112;

struct MemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(target, reader->data + reader->offset, length);
    reader->offset += length;
}

// The plainest libpng decode to 8-bit RGB, top row first, into a malloc'd buffer.
unsigned char* BareDecode(const unsigned char* data, std::size_t size, png_uint_32* width, png_uint_32* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader = {data, size, 0};
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_set_palette_to_rgb(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    pixels = static_cast<unsigned char*>(std::malloc(rowBytes * *height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * *height));
    for (png_uint_32 r = 0; r < *height; ++r) rows[r] = pixels + r * rowBytes;
    png_read_image(png, rows);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

void BM_BareLibpngBorder(benchmark::State& state) {
    const EmbeddedResource* border = FindEmbeddedResource(kBorderId, "PNG");
    if (border == nullptr) {
        state.SkipWithError("the border picture is not embedded");
        return;
    }
    for (auto _ : state) {
        png_uint_32 w = 0, h = 0;
        unsigned char* pixels = BareDecode(border->data, border->size, &w, &h);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}
BENCHMARK(BM_BareLibpngBorder)->Unit(benchmark::kMillisecond);

// The kit's decode alone (no record, no copy): where the loader's time goes.
void BM_KitDecodeBorder(benchmark::State& state) {
    const EmbeddedResource* border = FindEmbeddedResource(kBorderId, "PNG");
    for (auto _ : state) {
        KitImage image;
        if (border == nullptr || !image.LoadMemory(border->data, border->size, KIT_FORMAT_PNG)) {
            state.SkipWithError("the kit cannot decode the border");
            return;
        }
        benchmark::DoNotOptimize(image.Pixels());
    }
}
BENCHMARK(BM_KitDecodeBorder)->Unit(benchmark::kMillisecond);

void BM_LoadImageRgbBorder(benchmark::State& state) {
    for (auto _ : state) {
        RgbImage* image = LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, kBorderId, "PNG");
        if (image == nullptr) {
            state.SkipWithError("LoadImageRgb failed on the border");
            return;
        }
        benchmark::DoNotOptimize(image->pixels);
        FreeRgbImage(image);
    }
}
BENCHMARK(BM_LoadImageRgbBorder)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's mean time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // CPU time: the machine may be busy with other work while this runs.
            // With repetitions the median stands for the benchmark.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds_[name] = run.GetAdjustedCPUTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians_.count(name) == 0) {
                seconds_[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto bare = reporter.seconds_.find("BM_BareLibpngBorder");
    auto loader = reporter.seconds_.find("BM_LoadImageRgbBorder");
    if (bare != reporter.seconds_.end() && loader != reporter.seconds_.end() && bare->second > 0) {
        const double ratio = loader->second / bare->second;
        std::printf("LoadImageRgb / bare libpng decode of the border (CPU time): %.3f (goal <= 1.2): %s\n", ratio,
                    ratio <= 1.2 ? "met" : "NOT met");
    }
    return 0;
}
