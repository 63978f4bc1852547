// rgbdump_test.cpp - the rgbdump tool, run as a program: PPM out, top row first,
// the loader's message and exit code 1 on failure.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using namespace imagetest;

namespace {

// Runs the rgbdump executable through the system's shell and checks its exit code, its standard
// output and its standard error together. RunRgbdump redirects both streams into files of a
// scratch folder and reads them back into one ToolRun. Header then splits the PPM text from the
// pixels, and the offset it reports is the base for the pixel indexing in the tests. Arguments are
// written with single quotes for a POSIX shell and converted on Windows.
struct ToolRun {
    // Stays -1 on POSIX when the shell could not be run or did not exit normally, so it matches no
    // code the tests expect.
    int exitCode = -1;
    std::vector<unsigned char> out;
    std::string err;
};

// The arguments go into the command line unescaped, so the caller quotes paths. Both files must be
// read before returning, because dir removes its folder on the way out.
ToolRun RunRgbdump(const std::string& arguments) {
    ToolRun run;
    ScratchDir dir;
    const std::string outPath = dir.path() + "/out", errPath = dir.path() + "/err";
#ifdef _WIN32
    // cmd.exe quotes with double quotes, and takes off the outermost pair of the
    // whole line; its result is the program's exit code itself.
    std::string program = RGBDUMP_PATH, quotedArguments = arguments;
    std::replace(program.begin(), program.end(), '/', '\\');
    // Every single quote is replaced, so an argument cannot contain a literal apostrophe here.
    std::replace(quotedArguments.begin(), quotedArguments.end(), '\'', '"');
    const std::string command =
        "\"\"" + program + "\" " + quotedArguments + " >\"" + outPath + "\" 2>\"" + errPath + "\"\"";
    run.exitCode = std::system(command.c_str());
#else
    const std::string command = std::string("'") + RGBDUMP_PATH + "' " + arguments + " >'" + outPath + "' 2>'" +
                                errPath + "'";
    int status = std::system(command.c_str());
    // On POSIX, std::system returns a wait status, not the exit code; the macros extract the code
    // from it.
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
#endif
    run.out = ReadBytes(outPath);
    std::vector<unsigned char> err = ReadBytes(errPath);
    run.err.assign(err.begin(), err.end());
#ifdef _WIN32
    // stderr is a text stream: on Windows its lines end in CR LF.
    for (std::size_t at; (at = run.err.find("\r\n")) != std::string::npos;) run.err.erase(at, 1);
#endif
    return run;
}

// For "P6\n5 3\n255\n" bodyStart becomes 11. With fewer than three line breaks the whole output
// counts as header and bodyStart equals its size.
std::string Header(const ToolRun& run, std::size_t* bodyStart) {
    // "P6\n<w> <h>\n255\n": the header ends at its third line break.
    std::size_t breaks = 0, i = 0;
    // Stopping at the third break matters, since a pixel byte may also be 10, the value of '\n'.
    for (; i < run.out.size() && breaks < 3; ++i) breaks += run.out[i] == '\n';
    *bodyStart = i;
    return std::string(run.out.begin(), run.out.begin() + static_cast<long>(i));
}

TEST(Rgbdump, WritesThePictureTopRowFirst) {
    ToolRun run = RunRgbdump("'" + DataPath("rgb_gamma.png") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::size_t body = 0;
    ASSERT_EQ(Header(run, &body), "P6\n5 3\n255\n");
    // Must be fatal: the loops below index run.out up to this size.
    ASSERT_EQ(run.out.size(), body + 5 * 3 * 3);
    for (int yTop = 0; yTop < 3; ++yTop) {
        for (int x = 0; x < 5; ++x) {
            // Rows are not flipped: x 2, row 1 lies (1 * 5 + 2) * 3 = 21 bytes into the body.
            const unsigned char* p = &run.out[body + (yTop * 5 + x) * 3];
            EXPECT_EQ((Rgb{p[0], p[1], p[2]}), PatternTop(x, yTop)) << "x " << x << " row " << yTop;
        }
    }
}

TEST(Rgbdump, FitsIntoAGivenBox) {
    // 5 x 3 into 7 x 3: same height, one black column on each side.
    ToolRun run = RunRgbdump("'" + DataPath("bmp24.bmp") + "' 7 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t body = 0;
    ASSERT_EQ(Header(run, &body), "P6\n7 3\n255\n");
    ASSERT_EQ(run.out.size(), body + 7 * 3 * 3);
    for (int yTop = 0; yTop < 3; ++yTop) {
        for (int x = 0; x < 7; ++x) {
            const unsigned char* p = &run.out[body + (yTop * 7 + x) * 3];
            // Columns 1 to 5 map to pattern columns 0 to 4; the black edges are picked first, so
            // PatternTop never gets -1 or 5.
            Rgb want = (x == 0 || x == 6) ? Rgb{0, 0, 0} : PatternTop(x - 1, yTop);
            EXPECT_EQ((Rgb{p[0], p[1], p[2]}), want) << "x " << x << " row " << yTop;
        }
    }
}

TEST(Rgbdump, DumpsAnEmbeddedPicture) {
    ToolRun run = RunRgbdump("--resource 112");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t body = 0;
    EXPECT_EQ(Header(run, &body), "P6\n640 480\n255\n");
    EXPECT_EQ(run.out.size(), body + 640 * 480 * 3);
    // Box edges of -1 are expected to keep the picture's own size.
    ToolRun own = RunRgbdump("--resource 113 -1 -1");
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(Header(own, &body), "P6\n300 430\n255\n");
}

TEST(Rgbdump, FailuresExitWithTheLoadersMessage) {
    // Code 1 goes with a loader message, compared exactly including its line break or lack of one;
    // code 2 goes with usage text.
    struct {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* err;  // null: any usage text
    } cases[] = {
        {"missing file", "/nonexistent/picture.png", 1, "Error opening file with CxImage\n"},
        {"unsupported extension", "'" + DataPath("make_fixtures.py") + "'", 1, "Error: unsupported image extension"},
        {"missing resource", "--resource 999", 1, "Error opening resource file with CxImage\n"},
        {"no arguments", "", 2, nullptr},
        {"one box edge only", "'" + DataPath("rgb_gamma.png") + "' 7", 2, nullptr},
        {"box edge not a number", "'" + DataPath("rgb_gamma.png") + "' 7 tall", 2, nullptr},
        {"resource id not a number", "--resource border", 2, nullptr},
    };
    for (const auto& c : cases) {
        ToolRun run = RunRgbdump(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // A failed run must leave standard output empty, without even a header.
        EXPECT_TRUE(run.out.empty()) << c.name;
        if (c.err != nullptr) {
            EXPECT_EQ(run.err, c.err) << c.name;
        } else {
            EXPECT_NE(run.err.find("usage: rgbdump"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
