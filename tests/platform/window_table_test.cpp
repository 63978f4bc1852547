// window_table_test.cpp - the bookkeeping the emulating backends share, on its
// own: it reaches the backend only through the destroy step it was handed,
// and it answers which window a device context belongs to.
#include "platform/window_table.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

// What the table's destroy step was asked to do, and the table it was handed to.
std::vector<HWND> destroyed;
WindowTable* tableUnderTest = nullptr;

BOOL RecordingDestroy(HWND window) {
    destroyed.push_back(window);
    return tableUnderTest->Destroy(window, nullptr) ? 1 : 0;
}

// A procedure that passes every message on to the default processing, as
// the card's does with what it does not handle.
LRESULT PassingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return tableUnderTest != nullptr ? tableUnderTest->DefaultProcessing(window, message, wParam, lParam) : 0;
}

class WindowTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        destroyed.clear();
        tableUnderTest = &table;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = PassingProc;
        windowClass.lpszClassName = "OpenGL";
        ASSERT_TRUE(table.AddClass(&windowClass));
    }
    void TearDown() override { tableUnderTest = nullptr; }

    WindowTable table{RecordingDestroy};
};

}  // namespace

TEST_F(WindowTableTest, ACloseRequestDestroysThroughTheHandedStep) {
    const HWND window = table.AddWindow(nullptr, 640, 480);
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0, 0},
        {"WM_SYSCOMMAND SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 0},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F1 + 3, LPARAM(1) << 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyed.clear();
        const HWND w = table.AddWindow(nullptr, 640, 480);
        table.DefaultProcessing(w, c.message, c.wParam, c.lParam);
        EXPECT_EQ(destroyed, std::vector<HWND>{w});
        EXPECT_EQ(table.Find(w), nullptr);
    }
    // Other messages destroy nothing.
    destroyed.clear();
    table.DefaultProcessing(window, WM_SYSKEYDOWN, VK_F1 + 3, 0);  // F4 without Alt
    table.DefaultProcessing(window, WM_PAINT, 0, 0);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_NE(table.Find(window), nullptr);
}

TEST_F(WindowTableTest, ATableWithoutADestroyStepKeepsItsWindowOnClose) {
    WindowTable bare{nullptr};
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PassingProc;
    windowClass.lpszClassName = "OpenGL";
    ASSERT_TRUE(bare.AddClass(&windowClass));
    const HWND window = bare.AddWindow(nullptr, 1, 1);
    bare.DefaultProcessing(window, WM_CLOSE, 0, 0);
    EXPECT_NE(bare.Find(window), nullptr);
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(WindowTableTest, ADeviceContextNamesItsWindowWhileItIsTaken) {
    const HWND first = table.AddWindow(nullptr, 640, 480);
    const HWND second = table.AddWindow(nullptr, 320, 240);
    const HDC firstDc = table.TakeDc(first);
    const HDC secondDc = table.TakeDc(second);
    ASSERT_NE(firstDc, nullptr);
    ASSERT_NE(secondDc, nullptr);
    EXPECT_NE(firstDc, secondDc);
    EXPECT_EQ(table.WindowHandleOfDc(firstDc), first);
    EXPECT_EQ(table.WindowHandleOfDc(secondDc), second);
    EXPECT_EQ(table.WindowOfDc(secondDc), table.Find(second));
    // Not a device context, or a window's handle where a dc belongs.
    EXPECT_EQ(table.WindowHandleOfDc(nullptr), nullptr);
    EXPECT_EQ(table.WindowHandleOfDc(reinterpret_cast<HDC>(first)), nullptr);
    // A context made for a dc belongs to the dc's window.
    ASSERT_TRUE(table.SetPixelFormat(secondDc, WindowTable::kPixelFormat));
    const HGLRC context = table.AddContext(secondDc, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(table.FindContext(context)->window, second);
    // Released, or its window gone: the dc names nothing.
    ASSERT_TRUE(table.ReleaseDc(first, firstDc));
    EXPECT_EQ(table.WindowHandleOfDc(firstDc), nullptr);
    ASSERT_TRUE(table.Destroy(second, nullptr));
    EXPECT_EQ(table.WindowHandleOfDc(secondDc), nullptr);
}
