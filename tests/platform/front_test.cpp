// front_test.cpp - the emulating backends' front (front.h) under a backend
// that is nothing but its hooks: the layer's rules the front keeps for every
// such backend, where the conformance suite cannot ask them of the native
// backend (Windows picks the nearest pixel format and mode rather than
// refusing): the pixel-format and display-mode requests, the button rule at
// the client area's edges, the key packing, and where the first WM_SIZE
// comes from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/front.h"
#include "platform/key_message.h"
#include "platform/platform.h"

using namespace platform;

namespace {

// The hooks' backend: a window is a number, it is 640 x 480 unless the test
// says otherwise, and every hook that matters is recorded.
struct Backend {
    // Only the mode hooks write here, in call order. The display-mode test compares the whole
    // list, so an extra or repeated call fails it as surely as a missing one.
    std::vector<std::string> calls;
    bool sizeOnFirstShow = false;
    int liveWidth = -1;  // the client size now, when the window was resized (-1: as made)
    int liveHeight = -1;
} backend;

int windowObject;  // the one native object every window points at

// These are messages the front hands straight to the window procedure. Posted ones are read with
// Queued() instead, so the two lists never stand in for each other.
std::vector<MSG> sent;  // what the procedure heard

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sent.push_back(MSG{window, message, wParam, lParam});
    return 0;
}

// The lambdas capture nothing and read the global backend when they are called, so a table built
// once still follows what each test sets. sizeOnFirstShow is the exception: it is copied into the
// table, which is why two tables are needed.
Hooks MakeHooks(bool sizeOnFirstShow) {
    Hooks h;
    h.clock = [](std::int64_t* ns) {
        *ns = 0;
        return true;
    };
    h.setMode = [](const DEVMODEA& mode) {
        backend.calls.push_back("setMode " + std::to_string(mode.dmPelsWidth) + "x" +
                                std::to_string(mode.dmPelsHeight));
        return std::int32_t{DISP_CHANGE_SUCCESSFUL};
    };
    h.restoreMode = [] { backend.calls.push_back("restoreMode"); };
    h.showCursor = [](bool) {};
    // The client area is exactly the size asked for, with no frame taken off. The 639/640 and
    // 479/480 edges of the button test rest on this.
    h.makeWindow = [](const char*, DWORD, int, int, int width, int height, int* clientWidth, int* clientHeight) {
        *clientWidth = width;
        *clientHeight = height;
        return static_cast<void*>(&windowObject);
    };
    h.sizeOnFirstShow = sizeOnFirstShow;
    // The answer comes from the front's own entry, not from the bool argument, and the entry is
    // left unchanged.
    h.showWindow = [](WindowEntry& entry, bool) { return entry.shown; };
    h.destroyWindow = [](HWND, WindowEntry&) {};
    // Each dimension is overridden on its own, and at -1 the caller's value stays untouched. With
    // liveWidth 800 and liveHeight -1, only the width changes.
    h.clientSize = [](WindowEntry&, int* width, int* height) {
        if (backend.liveWidth >= 0) *width = backend.liveWidth;
        if (backend.liveHeight >= 0) *height = backend.liveHeight;
    };
    h.pollEvents = [] {};
    h.messageBox = [](const char*, const char*, UINT) { return int{IDOK}; };
    h.makeContext = [](WindowEntry&) { return static_cast<void*>(&windowObject); };
    h.makeCurrent = [](WindowEntry*, HGLRC, void*) { return true; };
    h.deleteContext = [](HGLRC, void*) {};
    h.hasCurrentContext = [] { return false; };
    return h;
}

}  // namespace

// Both tables are built on the first call and live until the process ends, so the returned
// reference stays valid. The choice is made anew on each call: a test changes
// backend.sizeOnFirstShow before it opens its window.
const Hooks& platform::BackendHooks() {
    static const Hooks created = MakeHooks(false);
    static const Hooks shown = MakeHooks(true);
    return backend.sizeOnFirstShow ? shown : created;
}

namespace {

// The platform calls take no instance, so what they keep outlasts a single test. The fixture
// therefore starts each test with a fresh record and a registered class, and ends it with the
// window, the class and the queued messages gone.
class Front : public ::testing::Test {
protected:
    void SetUp() override {
        // A whole new Backend also puts the live sizes back to -1; otherwise the 800 set by one
        // test would move the right edge in the next.
        backend = Backend();
        sent.clear();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "OpenGL";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its window class.
        ASSERT_TRUE(RegisterClassA(&windowClass));
    }
    // The window goes before its class, since a class is not to be unregistered while a window of
    // it exists. The queue is drained last, to catch whatever the destruction leaves there.
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        UnregisterClassA("OpenGL", nullptr);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The handle is kept for TearDown to destroy. A second call overwrites it, so a test that
    // opens twice must destroy the first window itself.
    HWND Open() {
        window_ = CreateWindowExA(0, "OpenGL", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        return window_;
    }
    // Reading empties the queue. Tests also call this for that effect alone, to drop what came
    // before the step they measure.
    std::vector<MSG> Queued() {
        std::vector<MSG> all;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) all.push_back(message);
        return all;
    }
    HWND window_ = nullptr;
};

// The card's own request: RGBA, double-buffered, 16 bits of colour and depth.
PIXELFORMATDESCRIPTOR CardRequest() {
    // Zeroing leaves stencil, accumulation and auxiliary buffers unrequested, so a case that sets
    // one of them differs from this request in that field alone.
    PIXELFORMATDESCRIPTOR p = {};
    p.nSize = sizeof p;
    p.nVersion = 1;
    p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    p.iPixelType = PFD_TYPE_RGBA;
    p.cColorBits = 16;
    p.cDepthBits = 16;
    p.iLayerType = PFD_MAIN_PLANE;
    return p;
}

TEST_F(Front, PixelFormatRequestsBeyondTheOneFormatAreRefused) {
    ASSERT_NE(Open(), nullptr);
    const HDC dc = GetDC(window_);
    ASSERT_NE(dc, nullptr);
    struct Case {
        const char* name;
        void (*change)(PIXELFORMATDESCRIPTOR&);
        bool accepted;
    };
    const Case cases[] = {
        {"the card's request", [](PIXELFORMATDESCRIPTOR&) {}, true},
        {"32-bit colour", [](PIXELFORMATDESCRIPTOR& p) { p.cColorBits = 32; }, true},
        {"single-buffered", [](PIXELFORMATDESCRIPTOR& p) { p.dwFlags &= ~DWORD(PFD_DOUBLEBUFFER); }, true},
        {"no depth", [](PIXELFORMATDESCRIPTOR& p) { p.cDepthBits = 0; }, true},
        {"wrong size", [](PIXELFORMATDESCRIPTOR& p) { p.nSize = 39; }, false},
        {"version 2", [](PIXELFORMATDESCRIPTOR& p) { p.nVersion = 2; }, false},
        {"not for OpenGL", [](PIXELFORMATDESCRIPTOR& p) { p.dwFlags &= ~DWORD(PFD_SUPPORT_OPENGL); }, false},
        {"not to a window", [](PIXELFORMATDESCRIPTOR& p) { p.dwFlags &= ~DWORD(PFD_DRAW_TO_WINDOW); }, false},
        {"stereo", [](PIXELFORMATDESCRIPTOR& p) { p.dwFlags |= 0x02; }, false},
        {"colour index", [](PIXELFORMATDESCRIPTOR& p) { p.iPixelType = 1; }, false},
        {"64-bit colour", [](PIXELFORMATDESCRIPTOR& p) { p.cColorBits = 64; }, false},
        {"24-bit depth", [](PIXELFORMATDESCRIPTOR& p) { p.cDepthBits = 24; }, false},
        {"a stencil", [](PIXELFORMATDESCRIPTOR& p) { p.cStencilBits = 8; }, false},
        {"an accumulation buffer", [](PIXELFORMATDESCRIPTOR& p) { p.cAccumBits = 32; }, false},
        {"an auxiliary buffer", [](PIXELFORMATDESCRIPTOR& p) { p.cAuxBuffers = 1; }, false},
        {"an overlay plane", [](PIXELFORMATDESCRIPTOR& p) { p.iLayerType = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request for each case keeps one change from carrying into the next, so the
        // answer can be put down to a single field.
        PIXELFORMATDESCRIPTOR request = CardRequest();
        c.change(request);
        const int format = ChoosePixelFormat(dc, &request);
        EXPECT_EQ(format != 0, c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(TakeFailure().empty()) << "a refusal says why";
        }
    }
    PIXELFORMATDESCRIPTOR request = CardRequest();
    EXPECT_EQ(ChoosePixelFormat(nullptr, &request), 0) << "no device context";
    EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0) << "no request";
    ReleaseDC(window_, dc);
}

TEST_F(Front, DisplayModeRequestsReachTheBackendOnlyWhenComplete) {
    struct Case {
        const char* name;
        WORD size;
        DWORD fields;
        std::int32_t result;
        const char* call;  // what the backend was asked, or "" for nothing
    };
    const Case cases[] = {
        {"the card's request", kDevModeSize, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, DISP_CHANGE_SUCCESSFUL,
         "setMode 640x480"},
        {"width and height only", kDevModeSize, DM_PELSWIDTH | DM_PELSHEIGHT, DISP_CHANGE_SUCCESSFUL,
         "setMode 640x480"},
        {"a record of another size", kDevModeSize - 4, DM_PELSWIDTH | DM_PELSHEIGHT, DISP_CHANGE_BADMODE, ""},
        {"no height", kDevModeSize, DM_BITSPERPEL | DM_PELSWIDTH, DISP_CHANGE_BADMODE, ""},
        {"no width", kDevModeSize, DM_BITSPERPEL | DM_PELSHEIGHT, DISP_CHANGE_BADMODE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record grows across cases, so it is emptied before each one.
        backend.calls.clear();
        DEVMODEA mode = {};
        // Only the size and the field flags vary; the values below are filled in every time. "no
        // height" still carries 480, so its refusal must come from the missing flag.
        mode.dmSize = c.size;
        mode.dmFields = c.fields;
        mode.dmBitsPerPel = 16;
        mode.dmPelsWidth = 640;
        mode.dmPelsHeight = 480;
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), c.result);
        EXPECT_EQ(backend.calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    backend.calls.clear();
    // A null mode asks for the desktop's own mode back, and must reach restoreMode without any
    // setMode.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(backend.calls, std::vector<std::string>{"restoreMode"});
}

TEST_F(Front, AButtonCountsOnlyInsideTheClientAreaItsRightAndBottomEdgesOutside) {
    ASSERT_NE(Open(), nullptr);
    Queued();
    struct Case {
        const char* name;
        int x, y;
        bool delivered;
    };
    const Case cases[] = {
        {"the top left pixel", 0, 0, true},
        {"the bottom right pixel", 639, 479, true},
        {"on the right edge", 640, 10, false},
        {"on the bottom edge", 10, 480, false},
        {"left of the window", -1, 10, false},
        {"above the window", 10, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two flags are down and right, so this is a left release. No press precedes it: a
        // release inside the area is delivered on its own.
        PostButton(window_, false, false, c.x, c.y, 0);
        const std::vector<MSG> queued = Queued();
        // This must be fatal, as queued[0] is read next.
        ASSERT_EQ(queued.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(queued[0].message, UINT(WM_LBUTTONUP));
            EXPECT_EQ(queued[0].lParam, MAKELPARAM(WORD(c.x), WORD(c.y)));
        }
    }
}

// The front remembers held buttons between calls, and each wParam is that memory after the event
// plus the modifiers passed in. Five posts give four messages, because the right release at x =
// 900 lies beyond the width of 800.
TEST_F(Front, AReleaseNamesTheButtonsStillDownAndTheClientSizeIsTheBackendsNow) {
    ASSERT_NE(Open(), nullptr);
    Queued();
    PostButton(window_, true, false, 10, 10, MK_SHIFT);
    PostButton(window_, true, true, 10, 10, 0);
    // The window has grown since it was made: a release beyond its first size counts.
    backend.liveWidth = 800;
    PostButton(window_, false, false, 700, 10, MK_CONTROL);
    // The right button goes up outside: no message, but it is up from now on.
    PostButton(window_, false, true, 900, 10, 0);
    PostButton(window_, true, false, 20, 20, 0);
    const std::vector<MSG> queued = Queued();
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(queued[0].wParam, WPARAM(MK_LBUTTON | MK_SHIFT));
    EXPECT_EQ(queued[1].message, UINT(WM_RBUTTONDOWN));
    EXPECT_EQ(queued[1].wParam, WPARAM(MK_LBUTTON | MK_RBUTTON));
    EXPECT_EQ(queued[2].message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(queued[2].wParam, WPARAM(MK_RBUTTON | MK_CONTROL));
    EXPECT_EQ(queued[3].message, UINT(WM_LBUTTONDOWN));
    // Had the outside release been dropped entirely, MK_RBUTTON would still be set here.
    EXPECT_EQ(queued[3].wParam, WPARAM(MK_LBUTTON));
    // A press that ends in no release (a touch cancelled) leaves no button down.
    ForgetButton(false);
    // The left button was still down from the last press. Getting one message, with MK_RBUTTON
    // alone, shows that ForgetButton cleared it and posted nothing.
    PostButton(window_, true, true, 30, 30, 0);
    const std::vector<MSG> after = Queued();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].wParam, WPARAM(MK_RBUTTON));
    // The fixture does not reset held buttons, so the right one is released here before the next
    // test.
    PostButton(window_, false, true, 30, 30, 0);
    Queued();
}

TEST_F(Front, TheFirstSizeComesFromCreationOrFromTheFirstShowingOnce) {
    for (bool onShow : {false, true}) {
        SCOPED_TRACE(onShow ? "from the first ShowWindow" : "from CreateWindowExA");
        // This has to be set before Open(), because creation already decides whether to send the
        // size.
        backend.sizeOnFirstShow = onShow;
        sent.clear();
        ASSERT_NE(Open(), nullptr);
        auto sizes = [] {
            int n = 0;
            for (const MSG& m : sent) n += m.message == WM_SIZE ? 1 : 0;
            return n;
        };
        EXPECT_EQ(sizes(), onShow ? 0 : 1);
        EXPECT_FALSE(ShowWindow(window_, SW_SHOW));
        EXPECT_EQ(sizes(), 1);
        // Being last, the activation comes after the size on both paths.
        EXPECT_EQ(sent.back().message, UINT(WM_ACTIVATE));
        ShowWindow(window_, SW_HIDE);
        EXPECT_TRUE(ShowWindow(window_, SW_SHOW)) << "it has been shown";
        EXPECT_EQ(sizes(), 1) << "only the first showing reports the size";
        for (const MSG& m : sent) {
            if (m.message == WM_SIZE) {
                EXPECT_EQ(m.lParam, MAKELPARAM(640, 480));
            }
        }
        ASSERT_TRUE(DestroyWindow(window_));
        // Cleared so that TearDown does not destroy the same window again.
        window_ = nullptr;
    }
}

// The low word is the repeat count 1, bits 16 to 23 the scan code, bit 24 the extended flag, bit
// 29 Alt, bit 30 the key's earlier state and bit 31 the release. Alt+Enter up is thus 0x80000000 +
// 0x40000000 + 0x20000000 + 0x001C0000 + 1 = 0xE01C0001. Alt itself sets bit 29 though alt is
// passed as false, while F10 is a system key without that bit.
TEST(KeyMessage, PackedAsTheClassicPlatformPacksIt) {
    struct Case {
        const char* name;
        KeyCode key;
        bool down, repeat, alt;
        UINT message;
        DWORD lParam;
    };
    const KeyCode enter = {WORD(VK_RETURN), 0x1C, false};
    const KeyCode right = {WORD(VK_RIGHT), 0x4D, true};
    const KeyCode altKey = {WORD(VK_MENU), 0x38, false};
    const KeyCode f10 = {WORD(VK_F1 + 9), 0x44, false};
    const Case cases[] = {
        {"Enter down", enter, true, false, false, WM_KEYDOWN, 0x001C0001},
        {"Enter repeating", enter, true, true, false, WM_KEYDOWN, 0x401C0001},
        {"Enter up", enter, false, false, false, WM_KEYUP, 0xC01C0001},
        {"Alt+Enter down", enter, true, false, true, WM_SYSKEYDOWN, 0x201C0001},
        {"Alt+Enter up", enter, false, false, true, WM_SYSKEYUP, 0xE01C0001},
        {"the right arrow, extended", right, true, false, false, WM_KEYDOWN, 0x014D0001},
        {"Alt itself", altKey, true, false, false, WM_SYSKEYDOWN, 0x20380001},
        {"F10", f10, true, false, false, WM_SYSKEYDOWN, 0x00440001},
        {"F10 up", f10, false, false, false, WM_SYSKEYUP, 0xC0440001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        KeyMessage(c.key, c.down, c.repeat, c.alt, &message, &wParam, &lParam);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(wParam, WPARAM(c.key.vk));
        // Releases set bit 31, so the signed LPARAM is compared as 32 plain bits.
        EXPECT_EQ(static_cast<DWORD>(lParam), c.lParam);
    }
}

}  // namespace
