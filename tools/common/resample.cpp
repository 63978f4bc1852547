// resample.cpp - area-average shrinking and linear enlarging, one axis at a time.
#include "tools/common/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kMaxPixels = 1ull << 28;

// The source pixels one new pixel is made of, and how much each counts (the
// weights add up to 1).
struct Taps {
    std::vector<int> first;      // per new pixel: index of its first tap in index/weight
    std::vector<int> count;      // per new pixel: number of taps
    std::vector<int> index;      // source pixel of each tap
    std::vector<float> weight;   // its share
};

void AddTap(Taps* taps, int index, double weight) {
    taps->index.push_back(index);
    taps->weight.push_back(static_cast<float>(weight));
}

Taps MakeTaps(int sourceLength, int newLength) {
    Taps taps;
    taps.first.resize(newLength);
    taps.count.resize(newLength);
    const double scale = static_cast<double>(sourceLength) / newLength;
    for (int o = 0; o < newLength; ++o) {
        taps.first[o] = static_cast<int>(taps.index.size());
        if (scale > 1.0) {
            // The new pixel covers [a, b) of the source; each source pixel counts
            // by the length it shares with that span.
            const double a = o * scale;
            const double b = o == newLength - 1 ? sourceLength : (o + 1) * scale;
            int i = static_cast<int>(std::floor(a));
            for (; i < sourceLength && i < b; ++i) {
                const double from = a > i ? a : i;
                const double to = b < i + 1 ? b : i + 1;
                if (to > from) AddTap(&taps, i, (to - from) / (b - a));
            }
        } else {
            // Between the two source centres around this pixel's centre.
            const double centre = (o + 0.5) * scale - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const double f = centre - left;
            const int l = left < 0 ? 0 : (left > sourceLength - 1 ? sourceLength - 1 : left);
            const int r = left + 1 > sourceLength - 1 ? sourceLength - 1 : (left + 1 < 0 ? 0 : left + 1);
            if (f == 0.0 || l == r) {
                AddTap(&taps, l, 1.0);
            } else {
                AddTap(&taps, l, 1.0 - f);
                AddTap(&taps, r, f);
            }
        }
        taps.count[o] = static_cast<int>(taps.index.size()) - taps.first[o];
    }
    return taps;
}

unsigned char ToByte(float v) {
    if (v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v + 0.5f);
}

}  // namespace

bool ResampleRgb(const unsigned char* in, int width, int height, unsigned char* out, int newWidth, int newHeight) {
    if (in == nullptr || out == nullptr || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0) return false;
    if (static_cast<std::uint64_t>(width) * height > kMaxPixels ||
        static_cast<std::uint64_t>(newWidth) * newHeight > kMaxPixels ||
        static_cast<std::uint64_t>(newWidth) * height > kMaxPixels) {
        return false;
    }
    try {
        const Taps across = MakeTaps(width, newWidth);
        const Taps down = MakeTaps(height, newHeight);

        // Across: every source row becomes a row of the new width.
        std::vector<float> rows(static_cast<std::size_t>(newWidth) * height * 3);
        for (int y = 0; y < height; ++y) {
            const unsigned char* source = in + static_cast<std::size_t>(y) * width * 3;
            float* target = &rows[static_cast<std::size_t>(y) * newWidth * 3];
            for (int x = 0; x < newWidth; ++x) {
                float r = 0, g = 0, b = 0;
                for (int t = across.first[x], end = t + across.count[x]; t < end; ++t) {
                    const unsigned char* p = source + static_cast<std::size_t>(across.index[t]) * 3;
                    const float w = across.weight[t];
                    r += w * p[0];
                    g += w * p[1];
                    b += w * p[2];
                }
                target[x * 3] = r;
                target[x * 3 + 1] = g;
                target[x * 3 + 2] = b;
            }
        }

        // Down: every new row is made of the source rows its taps name.
        const std::size_t rowFloats = static_cast<std::size_t>(newWidth) * 3;
        std::vector<float> sum(rowFloats);
        for (int y = 0; y < newHeight; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int t = down.first[y], end = t + down.count[y]; t < end; ++t) {
                const float* row = &rows[static_cast<std::size_t>(down.index[t]) * rowFloats];
                const float w = down.weight[t];
                for (std::size_t i = 0; i < rowFloats; ++i) sum[i] += w * row[i];
            }
            unsigned char* target = out + static_cast<std::size_t>(y) * rowFloats;
            for (std::size_t i = 0; i < rowFloats; ++i) target[i] = ToByte(sum[i]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
