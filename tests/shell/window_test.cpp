// window_test.cpp - opening and closing the window and its context, every
// failure on the way, the projection, the scene's fixed state.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/scene.h"
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"
#include "shell/window.h"
#include "tests/shell/shell_test_support.h"

namespace fake = platform::fake;
using std::string;
using std::vector;

namespace {

const char* const kTitle = "Happy Birthday!";

const vector<string> kWindowedOpening = {
    "GetModuleHandleA",
    "RegisterClassA OpenGL style=0x23 icon=IDI_WINLOGO cursor=IDC_ARROW brush=null menu=null extra=0,0",
    "AdjustWindowRectEx style=0xcf0000 ex=0x40100 menu=0",
    "CreateWindowExA ex=0x40100 style=0x6cf0000 0,0 648x508 \"Happy Birthday!\"",
    "WM_SIZE 0 640x480",
    "GetDC",
    "ChoosePixelFormat size=40 version=1 flags=0x25 type=0 color=16 depth=16 rest=0",
    "SetPixelFormat 1",
    "wglCreateContext",
    "wglMakeCurrent",
    "ShowWindow 5",
    "WM_ACTIVATE 0x1",
    "SetForegroundWindow",
    "SetFocus",
};

const vector<string> kFullscreenOpening = {
    "GetModuleHandleA",
    "RegisterClassA OpenGL style=0x23 icon=IDI_WINLOGO cursor=IDC_ARROW brush=null menu=null extra=0,0",
    "ChangeDisplaySettingsA 640x480x16 fields=0x1c0000 flags=0x4",
    "ShowCursor 0",
    "AdjustWindowRectEx style=0x80000000 ex=0x40000 menu=0",
    "CreateWindowExA ex=0x40000 style=0x86000000 0,0 640x480 \"Happy Birthday!\"",
    "WM_SIZE 0 640x480",
    "GetDC",
    "ChoosePixelFormat size=40 version=1 flags=0x25 type=0 color=16 depth=16 rest=0",
    "SetPixelFormat 1",
    "wglCreateContext",
    "wglMakeCurrent",
    "ShowWindow 5",
    "WM_ACTIVATE 0x1",
    "SetForegroundWindow",
    "SetFocus",
};

const vector<string> kClosing = {
    "wglMakeCurrent null", "wglDeleteContext", "ReleaseDC",         "DestroyWindow",
    "WM_ACTIVATE 0x0",     "WM_DESTROY",       "DefWindowProcA 0x2 0x0", "UnregisterClassA OpenGL",
};

string Box(const string& text, const string& caption, const string& type) {
    return "MessageBoxA \"" + text + "\" \"" + caption + "\" " + type;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCard(); }
    void TearDown() override {
        CloseDisplayWindow();
        ResetCard();
    }

    // Nothing of the window, the context or the class is left, and the
    // desktop has its display mode and its cursor back.
    void ExpectClosedAndRestored() {
        EXPECT_EQ(hWnd, nullptr);
        EXPECT_EQ(hDC, nullptr);
        EXPECT_EQ(hRC, nullptr);
        EXPECT_FALSE(fake::ClassRegistered());
        EXPECT_EQ(fake::LiveWindows(), 0);
        EXPECT_EQ(fake::LiveContexts(), 0);
        EXPECT_FALSE(fake::DisplayModeChanged());
        EXPECT_EQ(fake::CursorCounter(), 0);
        EXPECT_FALSE(platform::HasCurrentContext());
    }

    SmallBook book_;
};

}  // namespace

TEST_F(WindowTest, WindowedOpeningInOrderAndTheSceneFollowsTheBorder) {
    ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 16, false)) << CallsText();
    EXPECT_EQ(fake::Calls(), kWindowedOpening) << CallsText();
    EXPECT_FALSE(fullscreen);
    EXPECT_TRUE(platform::HasCurrentContext());
    EXPECT_EQ(bgWidth, SmallBook::kBorderWidth);
    // Right after the opening the size is the background's, not the client's.
    EXPECT_EQ(windowWidth, bgWidth);
    EXPECT_EQ(windowHeight, bgHeight);
    int width = 0, height = 0;
    ASSERT_TRUE(fake::ClientSize(&width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // The fixed state of the scene.
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    GLdouble depth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);

    fake::OnCall(nullptr);
    const size_t before = fake::Calls().size();
    CloseDisplayWindow();
    vector<string> closing(fake::Calls().begin() + static_cast<long>(before), fake::Calls().end());
    EXPECT_EQ(closing, kClosing) << CallsText();
    ExpectClosedAndRestored();
    EXPECT_NE(hInstance, nullptr);  // kept after a successful unregistering
}

TEST_F(WindowTest, FullscreenOpeningChangesTheModeAndHidesTheCursorUntilClosing) {
    ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 16, true)) << CallsText();
    EXPECT_EQ(fake::Calls(), kFullscreenOpening) << CallsText();
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(fake::DisplayModeChanged());
    EXPECT_EQ(fake::CursorCounter(), -1);

    CloseDisplayWindow();
    vector<string> closing = CallsFrom("ChangeDisplaySettingsA null");
    vector<string> expected = {"ChangeDisplaySettingsA null", "ShowCursor 1"};
    expected.insert(expected.end(), kClosing.begin(), kClosing.end());
    EXPECT_EQ(closing, expected) << CallsText();
    EXPECT_TRUE(fullscreen);  // closing leaves the setting alone
    ExpectClosedAndRestored();
}

// Each step that can fail from the window on: everything is released (the
// display mode and the cursor restored first) before the message appears, in
// a window and in fullscreen.
TEST_F(WindowTest, EveryFailingStepReleasesEverythingBeforeItsMessage) {
    struct Case {
        const char* operation;
        const char* message;
    };
    const Case cases[] = {
        {"CreateWindowExA", "Window Creation Error."},
        {"GetDC", "Can't Create A GL Device Context."},
        {"ChoosePixelFormat", "Can't Find A Suitable PixelFormat."},
        {"SetPixelFormat", "Can't Set The PixelFormat."},
        {"wglCreateContext", "Can't Create A GL Rendering Context."},
        {"wglMakeCurrent", "Can't Activate The GL Rendering Context."},
    };
    for (bool wantFullscreen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(string(c.operation) + (wantFullscreen ? " (fullscreen)" : " (window)"));
            ResetCard();
            fake::Fail(c.operation);
            EXPECT_FALSE(OpenDisplayWindow(kTitle, 640, 480, 16, wantFullscreen));
            const vector<string>& calls = fake::Calls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back(), Box(c.message, "ERROR", "0x30")) << CallsText();
            EXPECT_EQ(fake::CallsOf("MessageBoxA").size(), 1u) << CallsText();
            // The class goes last of all, right before the message.
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[calls.size() - 2], "UnregisterClassA OpenGL") << CallsText();
            if (wantFullscreen) {
                vector<string> tail = CallsFrom("ChangeDisplaySettingsA null");
                ASSERT_GE(tail.size(), 2u) << CallsText();
                EXPECT_EQ(tail[1], "ShowCursor 1");
            }
            // No step after the failing one ran.
            EXPECT_TRUE(fake::CallsOf("ShowWindow").empty()) << CallsText();
            ExpectClosedAndRestored();
        }
    }
}

TEST_F(WindowTest, AFailedRegistrationReportsAndLeavesEverythingAlone) {
    fake::Fail("RegisterClassA");
    EXPECT_FALSE(OpenDisplayWindow(kTitle, 640, 480, 16, true));
    vector<string> expected = {
        "GetModuleHandleA",
        "RegisterClassA OpenGL style=0x23 icon=IDI_WINLOGO cursor=IDC_ARROW brush=null menu=null extra=0,0",
        Box("Failed To Register The Window Class.", "ERROR", "0x30"),
    };
    EXPECT_EQ(fake::Calls(), expected) << CallsText();
    EXPECT_EQ(fake::CursorCounter(), 0);
    EXPECT_FALSE(fake::DisplayModeChanged());
}

TEST_F(WindowTest, AFailedLoadShowsItsOwnMessageThenInitializationFailed) {
    book_.WithoutBorder();
    EXPECT_FALSE(OpenDisplayWindow(kTitle, 640, 480, 16, false));
    vector<string> boxes = fake::CallsOf("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u) << CallsText();
    // The book's loader reports through ShowError: caption ERROR, information icon.
    EXPECT_NE(boxes[0].find("\"ERROR\" 0x40"), string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], Box("Initialization Failed.", "ERROR", "0x30"));
    EXPECT_EQ(fake::Calls().back(), boxes[1]);
    ExpectClosedAndRestored();
}

// The pictures are decoded while the window is being made, but a picture that
// does not decode is reported on the debug channel when the book loads it, in
// its place among the message boxes, and only if the book gets that far.
TEST_F(WindowTest, APictureThatDoesNotDecodeIsReportedInItsPlaceAmongTheBoxes) {
    const string kLine = "debug Error opening resource file with CxImage\n";
    struct Case {
        const char* name;
        vector<int> missing;
        bool opens;
        vector<string> events;  // debug lines and message boxes, in order
    };
    const Case cases[] = {
        {"border and first page missing: the page is never loaded", {112, 113}, false,
         {kLine, Box("Could not load \"data/border.bmp\"", "ERROR", "0x40"),
          Box("Initialization Failed.", "ERROR", "0x30")}},
        {"a page missing: left out with its line", {115}, true, {kLine}},
        {"every page missing", {113, 114, 115, 110, 111}, false,
         {kLine, kLine, kLine, kLine, kLine, Box("No pages found to display", "ERROR", "0x40"),
          Box("Initialization Failed.", "ERROR", "0x30")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        SmallBook book;
        for (int id : c.missing) book.Without(id);

        // The debug channel (stderr, open when HAPPY_BIRTHDAY_DEBUG asks for
        // it) goes to a file, read at every box.
        setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);
        char path[] = "/tmp/card-window-test-XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        std::fflush(stderr);
        const int savedStderr = dup(2);
        dup2(file, 2);
        std::FILE* reader = std::fopen(path, "rb");
        ASSERT_NE(reader, nullptr);
        vector<string> events;
        auto takeDebug = [&] {
            std::fflush(stderr);
            std::clearerr(reader);
            string text;
            int ch;
            while ((ch = std::fgetc(reader)) != EOF) text += static_cast<char>(ch);
            for (size_t at = 0; at < text.size();) {
                size_t next = text.find('\n', at);
                next = next == string::npos ? text.size() : next + 1;
                events.push_back("debug " + text.substr(at, next - at));
                at = next;
            }
        };
        fake::OnCall([&](const string& line) {
            if (line.compare(0, 11, "MessageBoxA") != 0) return;
            takeDebug();
            events.push_back(line);
        });
        const bool opened = OpenDisplayWindow(kTitle, 640, 480, 16, false);
        takeDebug();
        unsetenv("HAPPY_BIRTHDAY_DEBUG");
        fake::OnCall(nullptr);
        dup2(savedStderr, 2);
        close(savedStderr);
        close(file);
        std::fclose(reader);
        unlink(path);

        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(events, c.events);
        CloseDisplayWindow();
    }
}

TEST_F(WindowTest, RefusedFullscreenAnsweredYesOpensAWindow) {
    fake::Fail("ChangeDisplaySettingsA");
    fake::AnswerMessageBox(platform::IDYES);
    ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 16, true)) << CallsText();
    EXPECT_FALSE(fullscreen);
    vector<string> boxes = fake::CallsOf("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Box("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
                            "Instead?",
                            "Zarn GL", "0x34"));
    EXPECT_TRUE(fake::CallsOf("ShowCursor").empty());
    EXPECT_EQ(fake::CallsOf("CreateWindowExA").at(0),
              "CreateWindowExA ex=0x40100 style=0x6cf0000 0,0 648x508 \"Happy Birthday!\"");
    EXPECT_EQ(bgWidth, SmallBook::kBorderWidth);  // the border loads as for a window
    CloseDisplayWindow();
    EXPECT_TRUE(fake::CallsOf("ChangeDisplaySettingsA null").empty());
    ExpectClosedAndRestored();
}

TEST_F(WindowTest, RefusedFullscreenAnsweredNoCloses) {
    fake::Fail("ChangeDisplaySettingsA");
    fake::AnswerMessageBox(platform::IDNO);
    EXPECT_FALSE(OpenDisplayWindow(kTitle, 640, 480, 16, true));
    vector<string> boxes = fake::CallsOf("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u) << CallsText();
    EXPECT_EQ(boxes[1], Box("Program Will Now Close.", "ERROR", "0x10"));
    EXPECT_EQ(fake::Calls().back(), boxes[1]);
    // The mode never changed, the cursor never hid, no window was made, and
    // the class stays registered.
    EXPECT_FALSE(fake::DisplayModeChanged());
    EXPECT_EQ(fake::CursorCounter(), 0);
    EXPECT_TRUE(fake::CallsOf("CreateWindowExA").empty());
    EXPECT_TRUE(fake::ClassRegistered());
}

TEST_F(WindowTest, ASecondOpeningRegistersAgainAndReusesTheFirstPixelFormatRequest) {
    ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 16, false));
    CloseDisplayWindow();
    fake::Reset();
    ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 32, false)) << CallsText();
    EXPECT_EQ(fake::Calls(), kWindowedOpening) << CallsText();  // color=16 still
    EXPECT_EQ(fake::LiveContexts(), 1);
}

TEST_F(WindowTest, ClosingGoesOnAfterEachFailedStep) {
    struct Case {
        const char* operation;
        const char* message;
    };
    const Case cases[] = {
        {"wglMakeCurrent", "Release Of DC And RC Failed."},
        {"wglDeleteContext", "Release Rendering Context Failed."},
        {"ReleaseDC", "Release Device Context Failed."},
        {"DestroyWindow", "Could Not Release hWnd."},
        {"UnregisterClassA", "Could Not Unregister Class."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        ResetCard();
        ASSERT_TRUE(OpenDisplayWindow(kTitle, 640, 480, 16, false));
        fake::Fail(c.operation);
        const size_t before = fake::Calls().size();
        CloseDisplayWindow();
        vector<string> closing(fake::Calls().begin() + static_cast<long>(before), fake::Calls().end());
        // Every step still ran, the failed one followed by its message.
        vector<string> expected;
        for (const string& line : kClosing) {
            const bool failedHere = line.compare(0, string(c.operation).size(), c.operation) == 0;
            if (failedHere && string(c.operation) == "DestroyWindow") {
                expected.push_back(line);  // a window that is not destroyed hears nothing
                expected.push_back(Box(c.message, "SHUTDOWN ERROR", "0x40"));
                continue;
            }
            if (string(c.operation) == "DestroyWindow" &&
                (line == "WM_ACTIVATE 0x0" || line == "WM_DESTROY" || line.rfind("DefWindowProcA", 0) == 0)) {
                continue;
            }
            expected.push_back(line);
            if (failedHere) expected.push_back(Box(c.message, "SHUTDOWN ERROR", "0x40"));
        }
        EXPECT_EQ(closing, expected) << CallsText();
        EXPECT_EQ(hRC, nullptr);
        EXPECT_EQ(hDC, nullptr);
        EXPECT_EQ(hWnd, nullptr);
        if (string(c.operation) == "UnregisterClassA") {
            EXPECT_EQ(hInstance, nullptr);
        } else {
            EXPECT_NE(hInstance, nullptr);
        }
    }
}

TEST_F(WindowTest, ClosingWithNothingOpen) {
    struct Case {
        const char* name;
        bool fullscreen;
        vector<string> calls;
    };
    const Case cases[] = {
        {"window", false,
         {"UnregisterClassA OpenGL", Box("Could Not Unregister Class.", "SHUTDOWN ERROR", "0x40")}},
        {"fullscreen", true,
         {"ChangeDisplaySettingsA null", "ShowCursor 1", "UnregisterClassA OpenGL",
          Box("Could Not Unregister Class.", "SHUTDOWN ERROR", "0x40")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard();
        fullscreen = c.fullscreen;
        CloseDisplayWindow();
        EXPECT_EQ(fake::Calls(), c.calls) << CallsText();
    }
}

// The projection: glFrustum(-1/6, 1/6, -t, t, 1, 6 x bgWidth), t = h / (6 w).
TEST(ResizeViewport, SetsTheViewportAndTheFrustum) {
    struct Case {
        const char* name;
        int bgWidth;
        int width, height;
        int expectWidth, expectHeight;
    };
    const Case cases[] = {
        {"before the first border: far plane 6144", 1024, 640, 480, 640, 480},
        {"after a border", 1600, 640, 480, 640, 480},
        {"height 0 becomes 1", 1024, 800, 0, 800, 1},
        {"tall window", 1024, 300, 900, 300, 900},
        {"one pixel", 512, 1, 1, 1, 1},
    };
    OffscreenContext* context = OffscreenCreate(64, 64);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(OffscreenMakeCurrent(context));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bgWidth = c.bgWidth;
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(5.0f, 5.0f, 5.0f);  // must be reset
        ResizeViewport(c.width, c.height);
        EXPECT_EQ(windowWidth, c.expectWidth);
        EXPECT_EQ(windowHeight, c.expectHeight);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.expectWidth);
        EXPECT_EQ(viewport[3], c.expectHeight);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0 : 0.0) << "model-view " << i;
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        const double t = static_cast<double>(c.expectHeight) / (6.0 * c.width);
        const double farPlane = 6.0 * c.bgWidth;
        // A frustum matrix: m0 = 2n / (r - l), m5 = 2n / (t - b), m10 and m14
        // give the near and far planes back.
        EXPECT_NEAR(m[0], 6.0, 1e-5);
        EXPECT_NEAR(m[5], 1.0 / t, 1e-5 / t);
        EXPECT_NEAR(m[8], 0.0, 1e-9);
        EXPECT_NEAR(m[9], 0.0, 1e-9);
        EXPECT_NEAR(m[11], -1.0, 1e-9);
        EXPECT_NEAR(m[14] / (m[10] - 1.0), 1.0, 1e-4);        // near
        EXPECT_NEAR(m[14] / (m[10] + 1.0), farPlane, farPlane * 2e-3);  // far (from single precision)
    }
    OffscreenDestroy(context);
}

TEST(ResizeViewport, AZeroWidthRecordsTheSizeAndKeepsTheProjectionFinite) {
    bgWidth = 1024;
    ResizeViewport(0, 0);  // no context: only the size counts
    EXPECT_EQ(windowWidth, 0);
    EXPECT_EQ(windowHeight, 1);
    OffscreenContext* context = OffscreenCreate(8, 8);
    ASSERT_TRUE(OffscreenMakeCurrent(context));
    ResizeViewport(0, 0);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    for (double v : m) EXPECT_TRUE(std::isfinite(v));
    OffscreenDestroy(context);
}

// On X11 a message box is shown from a forked copy of the card, and starting
// the backend (the first class registration) may fork a helper. A copy made
// while the pictures' decoder thread holds a lock (the allocator's, a
// sanitizer's) can wait for it forever, so no other thread of the card may run
// then. The card's own pictures (not the small book) take long enough to
// decode that the question would come while they are decoded.
TEST(OpeningThreads, NoOtherThreadRunsWhereTheBackendMayFork) {
    auto threads = [] {
        int count = 0;
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
            closedir(tasks);
        }
        return count;
    };
    ResetCard();
    const int alone = threads();
    ASSERT_GE(alone, 1);
    vector<int> atBoxes, atRegistration;
    fake::OnCall([&](const string& line) {
        if (line.compare(0, 11, "MessageBoxA") == 0) atBoxes.push_back(threads());
        if (line.compare(0, 14, "RegisterClassA") == 0) atRegistration.push_back(threads());
    });
    fake::Fail("ChangeDisplaySettingsA");
    fake::AnswerMessageBox(platform::IDNO);
    EXPECT_FALSE(OpenDisplayWindow(kTitle, 640, 480, 16, true));
    fake::OnCall(nullptr);
    EXPECT_EQ(atRegistration, vector<int>(1, alone));
    EXPECT_EQ(atBoxes, vector<int>(2, alone)) << "the question and the closing message";
    CloseDisplayWindow();
    ResetCard();
}
