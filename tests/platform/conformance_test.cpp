// conformance_test.cpp - the rules of platform.h, checked against whichever
// backend this program is linked with (see conformance_driver.h): the
// messages sent from inside window operations and their order, the close
// path, stale handles, the queue's order with WM_QUIT last, and what keys and
// clicks become. Real backends send more messages than these (activation,
// focus, painting); the suite looks only at the ones the rules name.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/conformance_driver.h"

using namespace platform;

namespace {

const char* const kClassName = "LayerConformance";
const char* const kTitle = "Layer conformance";

// One message as the procedure saw it, and where it came from.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* during;  // the window operation the test was inside, or "dispatch"
};

std::vector<Seen> seen;
const char* during = "dispatch";
// What the procedure does besides recording; the default passes everything on.
std::function<bool(HWND, UINT, WPARAM, LPARAM)> handler;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{window, message, wParam, lParam, during});
    if (handler && handler(window, message, wParam, lParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Runs a window operation with its sent messages marked as from inside it.
template <typename Operation>
auto Inside(const char* name, Operation operation) -> decltype(operation()) {
    during = name;
    auto result = operation();
    during = "dispatch";
    return result;
}

WORD Low(LPARAM v) { return static_cast<WORD>(static_cast<std::uintptr_t>(v) & 0xFFFF); }
WORD High(LPARAM v) { return static_cast<WORD>((static_cast<std::uintptr_t>(v) >> 16) & 0xFFFF); }

// Index of the first message of that kind (from inside `from`, if given) at or
// after `start`; -1 when none.
int Find(UINT message, const char* from = nullptr, size_t start = 0) {
    for (size_t i = start; i < seen.size(); ++i) {
        if (seen[i].message == message && (from == nullptr || std::string(seen[i].during) == from)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string SeenText() {
    std::string text;
    char line[128];
    for (const Seen& s : seen) {
        std::snprintf(line, sizeof line, "  0x%04x wParam=0x%llx lParam=0x%llx (%s)\n", s.message,
                      static_cast<unsigned long long>(s.wParam), static_cast<unsigned long long>(s.lParam),
                      s.during);
        text += line;
    }
    return text;
}

class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        static std::string why;
        static const bool started = driver::Start(&why);
        ASSERT_TRUE(started) << why;
        driver::Reset();
        seen.clear();
        handler = nullptr;
        WNDCLASSA windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClassName;
        ASSERT_TRUE(RegisterClassA(&windowClass));
    }

    void TearDown() override {
        handler = nullptr;
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        UnregisterClassA(kClassName, GetModuleHandleA(nullptr));
        // Nothing of this test reaches the next one.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A framed window whose client area is width x height at the screen's corner.
    HWND Open(int width, int height) {
        RECT frame = {0, 0, width, height};
        const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        AdjustWindowRectEx(&frame, style, 0, exStyle);
        window_ = Inside("CreateWindowExA", [&] {
            return CreateWindowExA(exStyle, kClassName, kTitle, style, 0, 0, frame.right - frame.left,
                                   frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        });
        return window_;
    }

    HWND OpenShown(int width, int height) {
        if (Open(width, height) == nullptr) return nullptr;
        Inside("ShowWindow", [&] { return ShowWindow(window_, SW_SHOW); });
        SetForegroundWindow(window_);
        SetFocus(window_);
        return window_;
    }

    // Pumps the queue (dispatching) until done() or a few seconds have passed.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        MSG message;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quitCodes_.push_back(static_cast<int>(message.wParam));
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageA(&message);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }

    HWND window_ = nullptr;
    std::vector<int> quitCodes_;
};

// --- The window out of sight and back ----------------------------------------

// Put out of sight, the window is told it is minimised: an inactive
// WM_ACTIVATE with the minimised flag, then WM_SIZE SIZE_MINIMIZED; back
// again, an active WM_ACTIVATE without the flag, then WM_SIZE SIZE_RESTORED
// with its client size.
TEST_F(Conformance, AWindowPutOutOfSightIsToldItIsMinimisedThenRestored) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    seen.clear();
    if (!driver::HideAndShowAgain(window_)) GTEST_SKIP() << "this driver cannot put a window out of sight";
    auto sizeOf = [](WPARAM kind, size_t start) {
        for (size_t i = start; i < seen.size(); ++i) {
            if (seen[i].message == WM_SIZE && seen[i].wParam == kind) return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_TRUE(PumpUntil([&] {
        const int minimised = sizeOf(SIZE_MINIMIZED, 0);
        return minimised >= 0 && sizeOf(SIZE_RESTORED, static_cast<size_t>(minimised)) >= 0;
    })) << SeenText();
    const int minimised = sizeOf(SIZE_MINIMIZED, 0);
    const int restored = sizeOf(SIZE_RESTORED, static_cast<size_t>(minimised));
    // The activation that goes with each size change comes right before it
    // (the focus coming and going may add others around them).
    auto activationBefore = [](int index) {
        for (int i = index - 1; i >= 0; --i) {
            if (seen[i].message == WM_ACTIVATE) return i;
        }
        return -1;
    };
    const int hiding = activationBefore(minimised);
    ASSERT_GE(hiding, 0) << SeenText();
    EXPECT_EQ(LOWORD(seen[hiding].wParam), WA_INACTIVE) << SeenText();
    EXPECT_NE(HIWORD(seen[hiding].wParam), 0) << "the deactivation carries the minimised flag\n" << SeenText();
    const int showing = activationBefore(restored);
    ASSERT_GT(showing, minimised) << SeenText();
    EXPECT_NE(LOWORD(seen[showing].wParam), WA_INACTIVE) << SeenText();
    EXPECT_EQ(HIWORD(seen[showing].wParam), 0) << "shown again, no longer minimised\n" << SeenText();
    EXPECT_EQ(Low(seen[restored].lParam), 200);
    EXPECT_EQ(High(seen[restored].lParam), 150);
}

// --- Messages sent from inside window operations ---------------------------

// The first WM_SIZE: from inside CreateWindowExA (the emulating backends), or,
// as Windows sends it for a top-level window, from inside the first
// ShowWindow; -1 when neither sent one.
int FindFirstSize(size_t start = 0) {
    for (size_t i = start; i < seen.size(); ++i) {
        const std::string from = seen[i].during;
        if (seen[i].message == WM_SIZE && (from == "CreateWindowExA" || from == "ShowWindow")) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST_F(Conformance, TheClientSizeIsReportedBeforeTheWindowIsShown) {
    ASSERT_NE(Open(320, 240), nullptr);
    Inside("ShowWindow", [&] { return ShowWindow(window_, SW_SHOW); });
    const int size = FindFirstSize();
    ASSERT_GE(size, 0) << SeenText();
    EXPECT_EQ(seen[size].window, window_) << "the procedure hears the handle CreateWindowExA returns";
    EXPECT_EQ(seen[size].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(Low(seen[size].lParam), 320);
    EXPECT_EQ(High(seen[size].lParam), 240);
}

TEST_F(Conformance, ShowingSendsAnActivation) {
    ASSERT_NE(Open(200, 150), nullptr);
    Inside("ShowWindow", [&] { return ShowWindow(window_, SW_SHOW); });
    const int activate = Find(WM_ACTIVATE, "ShowWindow");
    ASSERT_GE(activate, 0) << SeenText();
    EXPECT_NE(Low(static_cast<LPARAM>(seen[activate].wParam)), WA_INACTIVE);
    EXPECT_EQ(High(static_cast<LPARAM>(seen[activate].wParam)), 0) << "not minimised";
}

TEST_F(Conformance, DestructionDeactivatesThenDestroysThenTheHandleIsGone) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    HWND window = window_;
    seen.clear();
    ASSERT_TRUE(Inside("DestroyWindow", [&] { return DestroyWindow(window); }));
    window_ = nullptr;
    const int destroy = Find(WM_DESTROY, "DestroyWindow");
    ASSERT_GE(destroy, 0) << SeenText();
    EXPECT_EQ(Find(WM_DESTROY, nullptr, destroy + 1), -1) << "WM_DESTROY comes once";
    int inactive = -1;
    for (int i = 0; i < static_cast<int>(seen.size()); ++i) {
        if (seen[i].message == WM_ACTIVATE && Low(static_cast<LPARAM>(seen[i].wParam)) == WA_INACTIVE) inactive = i;
    }
    ASSERT_GE(inactive, 0) << "an active window loses the activation first\n" << SeenText();
    EXPECT_LT(inactive, destroy);
    for (size_t i = destroy + 1; i < seen.size(); ++i) {
        EXPECT_NE(seen[i].message, WM_ACTIVATE) << "nothing activates a destroyed window";
    }
}

// --- Close handling ----------------------------------------------------------

// The card's path: the close box's request reaches the procedure as WM_CLOSE;
// passed on, WM_CLOSE destroys the window; the procedure ends the loop.
TEST_F(Conformance, ACloseRequestPassedOnDestroysTheWindowAndTheLoopEnds) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    handler = [](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_DESTROY) PostQuitMessage(7);
        return false;
    };
    ASSERT_TRUE(driver::RequestClose(window_));
    ASSERT_TRUE(PumpUntil([&] { return !quitCodes_.empty(); })) << SeenText();
    EXPECT_EQ(quitCodes_, std::vector<int>{7});
    const int close = Find(WM_CLOSE);
    const int destroy = Find(WM_DESTROY);
    ASSERT_GE(close, 0) << SeenText();
    EXPECT_GT(destroy, close);
    EXPECT_FALSE(ShowWindow(window_, SW_SHOW)) << "the window is gone";
    window_ = nullptr;
}

TEST_F(Conformance, CloseFromTheSystemMenuSendsWmCloseAtOnce) {
    ASSERT_NE(Open(200, 150), nullptr);
    bool closeSeen = false;
    handler = [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message != WM_CLOSE) return false;
        closeSeen = true;
        return true;  // handled: the window stays
    };
    Inside("DefWindowProcA", [&] { return DefWindowProcA(window_, WM_SYSCOMMAND, SC_CLOSE, 0); });
    EXPECT_TRUE(closeSeen);
    EXPECT_GE(Find(WM_CLOSE, "DefWindowProcA"), 0) << SeenText();
    EXPECT_EQ(Find(WM_DESTROY), -1) << "a handled WM_CLOSE leaves the window";
    EXPECT_NE(GetDC(window_), nullptr);
}

// A procedure may destroy its own window from inside a message it is handling
// (the card's window/fullscreen switch does) and open a new one there.
TEST_F(Conformance, AProcedureReplacesItsOwnWindowFromInsideAMessage) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    HWND first = window_;
    HWND second = nullptr;
    handler = [&](HWND window, UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_KEYUP || wParam != VK_SPACE || window != first) return false;
        DestroyWindow(first);
        second = Open(160, 120);
        if (second != nullptr) Inside("ShowWindow", [&] { return ShowWindow(second, SW_SHOW); });
        return true;
    };
    ASSERT_TRUE(driver::PressKeys(first, {VK_SPACE}));
    ASSERT_TRUE(PumpUntil([&] { return second != nullptr; })) << SeenText();
    EXPECT_NE(second, first);
    EXPECT_FALSE(DestroyWindow(first)) << "the old handle is refused";
    const int size = FindFirstSize(static_cast<size_t>(Find(WM_DESTROY)));
    ASSERT_GE(size, 0) << SeenText();
    EXPECT_EQ(seen[size].window, second);
    EXPECT_EQ(Low(seen[size].lParam), 160);
}

// --- Stale handles and the class ---------------------------------------------

TEST_F(Conformance, StaleHandlesAreRefused) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    HDC dc = GetDC(window_);
    ASSERT_NE(dc, nullptr);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 16;
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    EXPECT_FALSE(wglCreateContext(dc)) << "no context without a pixel format";
    const int format = ChoosePixelFormat(dc, &request);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(SetPixelFormat(dc, format, &request));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_TRUE(HasCurrentContext());
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(HasCurrentContext());
    ASSERT_TRUE(wglDeleteContext(context));

    EXPECT_FALSE(wglDeleteContext(context)) << "a deleted context";
    EXPECT_FALSE(wglMakeCurrent(dc, context)) << "a deleted context";
    EXPECT_TRUE(ReleaseDC(window_, dc));
    HWND gone = window_;
    ASSERT_TRUE(DestroyWindow(gone));
    window_ = nullptr;
    EXPECT_FALSE(DestroyWindow(gone)) << "a destroyed window";
    EXPECT_EQ(GetDC(gone), nullptr);
    EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
    EXPECT_FALSE(SetForegroundWindow(gone));
    EXPECT_EQ(SetFocus(gone), nullptr);
}

TEST_F(Conformance, OneClassAtATime) {
    WNDCLASSA again = {};
    again.lpfnWndProc = RecordingProc;
    again.hInstance = GetModuleHandleA(nullptr);
    again.lpszClassName = kClassName;
    EXPECT_FALSE(RegisterClassA(&again)) << "registered already";
    EXPECT_FALSE(UnregisterClassA("NoSuchClass", GetModuleHandleA(nullptr)));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr),
              nullptr);
    ASSERT_TRUE(UnregisterClassA(kClassName, GetModuleHandleA(nullptr)));
    EXPECT_EQ(CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr),
              nullptr)
        << "the class is gone";
    EXPECT_FALSE(UnregisterClassA(kClassName, GetModuleHandleA(nullptr)));
    WNDCLASSA withoutProc = again;
    withoutProc.lpfnWndProc = nullptr;
    EXPECT_FALSE(RegisterClassA(&withoutProc));
    ASSERT_TRUE(RegisterClassA(&again));  // for TearDown
}

// --- The queue -----------------------------------------------------------------

TEST_F(Conformance, QuitComesAfterTheMessagesAlreadyQueued) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    ASSERT_TRUE(driver::PressKeys(window_, {'A'}));
    // Wait, without taking it, until the key's first message is queued.
    MSG message;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the key never arrived\n" << SeenText();
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message == WM_KEYDOWN) break;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // Something else is first (activation, focus): dispatch it and look again.
            PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
            ASSERT_NE(message.message, WM_QUIT);
            DispatchMessageA(&message);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    PostQuitMessage(3);
    bool keyBeforeQuit = false;
    int quits = 0;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ++quits;
            EXPECT_EQ(message.wParam, 3u);
            break;
        }
        if (message.message == WM_KEYDOWN && message.wParam == 'A') keyBeforeQuit = true;
        DispatchMessageA(&message);
    }
    EXPECT_EQ(quits, 1);
    // The quit request is taken once; nothing of it stays, and no input is lost.
    bool keyAfterQuit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(message.message, WM_QUIT);
        if (message.message == WM_KEYDOWN && message.wParam == 'A') keyAfterQuit = true;
        DispatchMessageA(&message);
    }
    if (driver::InputBeforeQuit()) {
        EXPECT_TRUE(keyBeforeQuit) << "the queued key comes out before WM_QUIT";
    } else {
        EXPECT_TRUE(keyBeforeQuit || keyAfterQuit) << "the key waiting in the input queue still comes out";
    }
}

// --- Keys and clicks -----------------------------------------------------------

struct KeyCase {
    const char* name;
    std::vector<WPARAM> keys;   // pressed in order, released in reverse
    UINT message;               // the message of the last key going down
    WPARAM vk;
    bool extended;              // lParam bit 24
    bool alt;                   // lParam bit 29
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTranslation : public Conformance, public ::testing::WithParamInterface<KeyCase> {};

// A key's down and up messages, packed as the classic platform packs them:
// repeat count 1, the extended-key bit, Alt in bit 29, the previous state in
// bit 30 and the transition in bit 31.
TEST_P(KeyTranslation, DownAndUpArePackedAsClassicKeyMessages) {
    const KeyCase& c = GetParam();
    ASSERT_NE(OpenShown(200, 150), nullptr);
    const UINT upMessage = c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
    auto upSeen = [&] {
        for (const Seen& s : seen) {
            if (s.message == upMessage && s.wParam == c.vk) return true;
        }
        return false;
    };
    ASSERT_TRUE(driver::PressKeys(window_, c.keys));
    ASSERT_TRUE(PumpUntil(upSeen)) << SeenText();
    int down = -1, up = -1;
    for (int i = 0; i < static_cast<int>(seen.size()); ++i) {
        if (seen[i].wParam != c.vk) continue;
        if (down < 0 && seen[i].message == c.message) down = i;
        if (seen[i].message == upMessage) up = i;
    }
    ASSERT_GE(down, 0) << SeenText();
    ASSERT_GT(up, down);
    const std::uintptr_t d = static_cast<std::uintptr_t>(seen[down].lParam);
    const std::uintptr_t u = static_cast<std::uintptr_t>(seen[up].lParam);
    EXPECT_EQ(d & 0xFFFF, 1u) << "repeat count";
    EXPECT_EQ((d >> 24) & 1, c.extended ? 1u : 0u) << "extended key";
    EXPECT_EQ((d >> 29) & 1, c.alt ? 1u : 0u) << "Alt held";
    EXPECT_EQ((d >> 30) & 3, 0u) << "was up, going down";
    EXPECT_EQ((u >> 30) & 3, 3u) << "was down, going up";
    EXPECT_EQ((u >> 24) & 1, c.extended ? 1u : 0u);
    for (const Seen& s : seen) {
        if (s.message >= WM_KEYDOWN && s.message <= WM_SYSKEYUP) {
            EXPECT_LT(s.wParam, 256u) << "key codes are 0..255";
        }
    }
}

const KeyCase kKeys[] = {
    {"right_arrow", {VK_RIGHT}, WM_KEYDOWN, VK_RIGHT, true, false},
    {"left_arrow", {VK_LEFT}, WM_KEYDOWN, VK_LEFT, true, false},
    {"space", {VK_SPACE}, WM_KEYDOWN, VK_SPACE, false, false},
    {"escape", {VK_ESCAPE}, WM_KEYDOWN, VK_ESCAPE, false, false},
    {"letter_a", {'A'}, WM_KEYDOWN, 'A', false, false},
    {"enter", {VK_RETURN}, WM_KEYDOWN, VK_RETURN, false, false},
    {"alt_enter", {VK_MENU, VK_RETURN}, WM_SYSKEYDOWN, VK_RETURN, false, true},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyTranslation, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct ClickCase {
    const char* name;
    bool right;
    UINT down, up;
    WPARAM downFlag;
    int x, y;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickTranslation : public Conformance, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTranslation, ButtonMessagesCarryTheClientPosition) {
    const ClickCase& c = GetParam();
    ASSERT_NE(OpenShown(200, 150), nullptr);
    ASSERT_TRUE(driver::Click(window_, c.x, c.y, c.right));
    ASSERT_TRUE(PumpUntil([&] { return Find(c.up) >= 0; })) << SeenText();
    const int down = Find(c.down);
    const int up = Find(c.up);
    ASSERT_GE(down, 0) << SeenText();
    ASSERT_GT(up, down);
    EXPECT_EQ(Low(seen[down].lParam), c.x);
    EXPECT_EQ(High(seen[down].lParam), c.y);
    EXPECT_EQ(Low(seen[up].lParam), c.x);
    EXPECT_EQ(High(seen[up].lParam), c.y);
    EXPECT_TRUE(seen[down].wParam & c.downFlag) << "the button is down";
    EXPECT_FALSE(seen[up].wParam & c.downFlag) << "and up again";
}

const ClickCase kClicks[] = {
    {"left_in_the_right_half", false, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 150, 40},
    {"left_near_the_corner", false, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 3, 5},
    {"right", true, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 60, 100},
};

INSTANTIATE_TEST_SUITE_P(Clicks, ClickTranslation, ::testing::ValuesIn(kClicks),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

// A button released with the pointer off the client area is not the window's
// (no capture is taken): the last column and row are inside, x == width and
// y == height already outside.
TEST_F(Conformance, AReleaseCountsOnlyOverTheClientArea) {
    const int width = 200, height = 150;
    ASSERT_NE(OpenShown(width, height), nullptr);
    struct Case {
        const char* name;
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        {"last column", width - 1, 70, true},
        {"right edge", width, 70, false},
        {"last row", 90, height - 1, true},
        {"bottom edge", 90, height, false},
        {"last pixel", width - 1, height - 1, true},
        {"corner beyond it", width, height, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        ASSERT_TRUE(driver::Drag(window_, 100, 75, c.x, c.y));
        // A click at a known place afterwards: once its release is in, every
        // message of the drag before it is too.
        ASSERT_TRUE(driver::Click(window_, 7, 9, false));
        ASSERT_TRUE(PumpUntil([&] {
            for (const Seen& m : seen) {
                if (m.message == WM_LBUTTONUP && Low(m.lParam) == 7 && High(m.lParam) == 9) return true;
            }
            return false;
        })) << SeenText();
        const int pressed = Find(WM_LBUTTONDOWN);
        ASSERT_GE(pressed, 0) << SeenText();
        EXPECT_EQ(Low(seen[pressed].lParam), 100);
        EXPECT_EQ(High(seen[pressed].lParam), 75);
        const int released = Find(WM_LBUTTONUP);
        const int marker = Find(WM_LBUTTONDOWN, nullptr, static_cast<size_t>(pressed) + 1);
        ASSERT_GT(marker, pressed) << SeenText();
        if (c.inside) {
            ASSERT_GT(released, pressed) << SeenText();
            EXPECT_LT(released, marker) << SeenText();
            EXPECT_EQ(Low(seen[released].lParam), c.x);
            EXPECT_EQ(High(seen[released].lParam), c.y);
        } else {
            EXPECT_GT(released, marker) << "a release off the client area reached the window\n" << SeenText();
        }
    }
}

// --- The pointer -------------------------------------------------------------

// ShowCursor's counter decides, as on Windows: the pointer shows over the
// window while the counter is 0 or more. A switch to fullscreen hides it
// (-1); back in a window (0) it shows again, over the window made anew after
// the class was unregistered and registered again, as the switch back does.
TEST_F(Conformance, ThePointerShowsWhileTheCursorCounterIsZeroOrMore) {
    ASSERT_NE(OpenShown(200, 150), nullptr);
    bool shown = false;
    if (!driver::PointerShown(window_, &shown)) GTEST_SKIP() << "this driver cannot tell whether the pointer shows";
    EXPECT_TRUE(shown) << "over a new window";
    struct Step {
        BOOL show;
        int counter;  // what ShowCursor answers
        bool shown;
    };
    const Step steps[] = {{0, -1, false}, {1, 0, true},   {1, 1, true},   {0, 0, true},
                          {0, -1, false}, {0, -2, false}, {1, -1, false}, {1, 0, true}};
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++) + ": ShowCursor(" + std::to_string(step.show) + ")");
        EXPECT_EQ(ShowCursor(step.show), step.counter);
        ASSERT_TRUE(driver::PointerShown(window_, &shown));
        EXPECT_EQ(shown, step.shown);
    }
    // Fullscreen and back: hidden, shown again, then the window and its class
    // made anew.
    EXPECT_EQ(ShowCursor(0), -1);
    EXPECT_EQ(ShowCursor(1), 0);
    ASSERT_TRUE(DestroyWindow(window_));
    window_ = nullptr;
    ASSERT_TRUE(UnregisterClassA(kClassName, GetModuleHandleA(nullptr)));
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    ASSERT_TRUE(RegisterClassA(&windowClass));
    ASSERT_NE(OpenShown(200, 150), nullptr);
    ASSERT_TRUE(driver::PointerShown(window_, &shown));
    EXPECT_TRUE(shown) << "over the window made anew with the counter back at 0";
}

}  // namespace
