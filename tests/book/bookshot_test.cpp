// bookshot: its arguments, its exit codes, and the frame it writes.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "book_test_support.h"
#include "bookshot_support.h"
#include "image/image_loader.h"

namespace {

// The prefix and process id keep runs in parallel from sharing a file, so names need only differ
// within this program.
std::string OutPath(const std::string& name) { return BookshotTempPath("bookshot_", name + ".png"); }

// Status 2 is for arguments bookshot refuses, 1 for an output file it cannot write, 0 for success.
// Several rows sit on either side of a limit: 4294967295 ms is accepted and 4294967296 is not. A
// crash reads as -1 from RunBookshot, so it matches no row.
const ArgumentCase kArguments[] = {
    {"nothing", "", 2},
    {"no_out", "--page 2", 2},
    {"out_without_value", "--out", 2},
    {"unknown_argument", "--zoom 2 --out OUT", 2},
    {"odd_page", "--page 3 --out OUT", 2},
    {"page_past_the_book", "--page 6 --out OUT", 2},
    {"negative_page", "--page -2 --out OUT", 2},
    {"page_not_a_number", "--page two --out OUT", 2},
    {"bad_turn", "--turn sideways --out OUT", 2},
    {"forward_turn_to_the_first_spread", "--turn forward --page 0 --out OUT", 2},
    {"backward_turn_without_a_leaf", "--turn backward --page 4 --out OUT", 2},
    {"negative_ms", "--ms -1 --out OUT", 2},
    {"ms_past_32_bits", "--ms 4294967296 --out OUT", 2},
    {"ms_with_junk", "--ms 12ms --out OUT", 2},
    {"size_without_height", "--size 640 --out OUT", 2},
    {"size_zero", "--size 0x480 --out OUT", 2},
    {"size_too_large", "--size 20000x480 --out OUT", 2},
    {"size_with_junk", "--size 640x480x3 --out OUT", 2},
    {"unwritable_out", "--out /nonexistent-folder/x.png", 1},
    {"resting", "--out OUT", 0},
    {"every_option", "--page 2 --turn backward --ms 4294967295 --tilt --fullscreen --size 320x200 --out OUT", 0},
};

class BookshotArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(BookshotArguments, ExitCode) {
    const ArgumentCase& c = GetParam();
    const std::string out = OutPath(c.name);
    std::string arguments = c.arguments;
    // Only the first OUT is replaced. Rows without one, such as "--page 2", run as they stand, and
    // npos then also tells the check below to expect no picture.
    const size_t at = arguments.find("OUT");
    if (at != std::string::npos) arguments.replace(at, 3, out);
    EXPECT_EQ(RunBookshot(arguments), c.exitCode) << arguments;
    // A picture is written exactly when bookshot succeeds.
    EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.exitCode == 0 && at != std::string::npos);
    // Most rows leave no file, so the result of the removal is ignored.
    std::remove(out.c_str());
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. It also goes into the output file's name.
INSTANTIATE_TEST_SUITE_P(Cases, BookshotArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first, as the file has it
};

// A failed read returns a Png of width and height 0, so callers must assert the size before they
// index rgb.
Png ReadPng(const std::string& path) {
    Png png;
    png_image image;
    // libpng's simplified API needs a zeroed structure with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    // The format must be chosen before PNG_IMAGE_SIZE, which depends on it: at 3 bytes a pixel,
    // 640 x 480 needs 921,600 bytes. The row stride of 0 passed below means tightly packed rows.
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return Png{};
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    return png;
}

// The opening spread, top row first: page 0 (resource 113) at 20..319 and
// page 1 (114) at 320..619 over scene rows 25..454, the border elsewhere.
TEST(Bookshot, WritesTheOpeningSpreadTopRowFirst) {
    const std::string out = OutPath("opening");
    ASSERT_EQ(RunBookshot("--out " + out), 0);
    const Png png = ReadPng(out);
    std::remove(out.c_str());
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);

    // 112 is the border picture, which covers the whole 640 x 480 scene; the two pages lie over
    // it.
    RgbImage* pictures[3] = {LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 112, "PNG"),
                             LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 113, "PNG"),
                             LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 114, "PNG")};
    for (RgbImage* p : pictures) ASSERT_NE(p, nullptr);
    // Row 0 of a loaded picture is its bottom row, matching scene y, and rows follow each other
    // without padding.
    auto pixel = [](const RgbImage* image, int x, int y) {
        const unsigned char* p = &image->pixels[(static_cast<size_t>(y) * image->width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    int wrong = 0;
    for (int row = 0; row < 480; ++row) {
        // File row 25 is y 454, the top row of the pages, and reads page row 454 - 25 = 429.
        const int y = 479 - row;  // scene y of this file row
        for (int x = 0; x < 640; ++x) {
            Rgb want = pixel(pictures[0], x, y);
            if (y >= 25 && y <= 454 && x >= 20 && x <= 319) want = pixel(pictures[1], x - 20, y - 25);
            if (y >= 25 && y <= 454 && x >= 320 && x <= 619) want = pixel(pictures[2], x - 320, y - 25);
            const unsigned char* got = &png.rgb[(static_cast<size_t>(row) * 640 + x) * 3];
            // Every mismatch is counted, but only the first five are printed.
            if (!Near(Rgb{got[0], got[1], got[2]}, want, 2) && ++wrong <= 5) {
                ADD_FAILURE() << "file row " << row << " column " << x << ": " << ToString(Rgb{got[0], got[1], got[2]})
                              << ", want " << ToString(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (RgbImage* p : pictures) FreeRgbImage(p);
}

// --size is the window after a resize: the picture takes that size, and the
// scene's width still fills it.
TEST(Bookshot, SizeIsTheResizedWindow) {
    const std::string wide = OutPath("wide"), opening = OutPath("opening_for_size");
    ASSERT_EQ(RunBookshot("--size 1280x960 --out " + wide), 0);
    ASSERT_EQ(RunBookshot("--out " + opening), 0);
    const Png big = ReadPng(wide), small = ReadPng(opening);
    std::remove(wide.c_str());
    std::remove(opening.c_str());
    ASSERT_EQ(big.width, 1280);
    ASSERT_EQ(big.height, 960);
    ASSERT_EQ(small.width, 640);
    // Same proportions: each scene pixel becomes a 2 x 2 block, so the picture
    // sampled at block centres is close to the 640 x 480 frame.
    int far = 0;
    // The steps give 13 rows by 22 columns, 286 samples in all.
    for (int row = 4; row < 480; row += 37) {
        for (int x = 4; x < 640; x += 29) {
            const unsigned char* a = &small.rgb[(static_cast<size_t>(row) * 640 + x) * 3];
            // Small pixel (4, 4) covers big pixels 8 to 9 each way, and 4 * 2 + 1 picks 9.
            const unsigned char* b = &big.rgb[(static_cast<size_t>(row * 2 + 1) * 1280 + x * 2 + 1) * 3];
            far += !Near(Rgb{a[0], a[1], a[2]}, Rgb{b[0], b[1], b[2]}, 40);
        }
    }
    // A few samples may differ by more than 40, since scaling blends colours at sharp edges.
    EXPECT_LE(far, 10);
}

}  // namespace
