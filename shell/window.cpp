// window.cpp - the card's one window and its OpenGL rendering context.
#include "shell/window.h"

#include "book/book.h"
#include "book/scene.h"
#include "shell/main_loop.h"

using namespace platform;

bool fullscreen = false;

HINSTANCE hInstance = nullptr;
HWND hWnd = nullptr;
HDC hDC = nullptr;
HGLRC hRC = nullptr;

namespace {

const char* const kClassName = "OpenGL";

// The pixel-format request lives as long as the program. Its constant part is
// set here; the rest is filled by the first opening only, so every later
// opening asks for the colour depth of the first one.
PIXELFORMATDESCRIPTOR pixelFormat = {
    40,  // nSize
    1,   // nVersion
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    0, 0,              // pixel type, colour bits
    0, 0, 0, 0, 0, 0,  // red, green, blue bits and shifts
    0, 0,              // alpha bits and shift
    0, 0, 0, 0, 0,     // accumulation bits
    0, 0, 0,           // depth, stencil, auxiliary buffers
    0, 0,              // layer type, reserved
    0, 0, 0,           // layer, visible and damage masks
};
bool pixelFormatFilled = false;

void FillPixelFormat(int bits) {
    pixelFormat.iPixelType = PFD_TYPE_RGBA;
    pixelFormat.cColorBits = static_cast<BYTE>(bits);
    pixelFormat.cRedBits = pixelFormat.cRedShift = 0;
    pixelFormat.cGreenBits = pixelFormat.cGreenShift = 0;
    pixelFormat.cBlueBits = pixelFormat.cBlueShift = 0;
    pixelFormat.cAlphaBits = pixelFormat.cAlphaShift = 0;
    pixelFormat.cAccumBits = 0;
    pixelFormat.cAccumRedBits = pixelFormat.cAccumGreenBits = 0;
    pixelFormat.cAccumBlueBits = pixelFormat.cAccumAlphaBits = 0;
    pixelFormat.cDepthBits = 16;
    pixelFormat.cStencilBits = 0;
    pixelFormat.cAuxBuffers = 0;
    pixelFormat.iLayerType = PFD_MAIN_PLANE;
    pixelFormat.bReserved = 0;
    pixelFormat.dwLayerMask = pixelFormat.dwVisibleMask = pixelFormat.dwDamageMask = 0;
}

// Every message box of an opening goes through here. On X11 a box is shown
// from a forked copy of the card; the pictures' decoder thread is let finish
// first, so that the copy is never made while that thread holds a lock (the
// allocator's, a sanitizer's) the copy would then wait for forever.
int Box(const char* text, const char* caption, UINT type) {
    FinishPreparingScene();
    return MessageBoxA(nullptr, text, caption, type);
}

// An opening failed from the window on: release everything first (the
// display mode and the cursor come back with it), so the message stands on
// the normal desktop.
bool FailOpening(const char* text) {
    CloseDisplayWindow();
    Box(text, "ERROR", MB_OK | MB_ICONWARNING);
    return false;
}

void ShutdownError(const char* text) { Box(text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION); }

// The book's pictures are decoded on a worker thread while the window and its
// context are made, which takes most of an opening's time; InitScene then only
// uploads them. However the opening ends, nothing decoded ahead outlives it.
struct PicturesDecodedAhead {
    PicturesDecodedAhead() { PrepareScene(); }
    ~PicturesDecodedAhead() { ForgetPreparedScene(); }
};

}  // namespace

void ShowError(const char* text) { Box(text, "ERROR", MB_OK | MB_ICONINFORMATION); }

bool OpenDisplayWindow(const char* title, int width, int height, int bits, bool wantFullscreen) {
    fullscreen = wantFullscreen;
    hInstance = GetModuleHandleA(nullptr);

    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = IDI_WINLOGO;
    windowClass.hCursor = IDC_ARROW;
    windowClass.hbrBackground = nullptr;  // the scene covers the window; nothing erases it
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass)) {
        Box("Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONWARNING);
        return false;
    }
    // The decoding starts once the class is registered, not before: the
    // first registration starts the backend, which may run another program
    // (SDL asks for a D-Bus session), and a process forked while the decoder
    // thread holds a lock may wait for it forever.
    const PicturesDecodedAhead decodingAhead;

    if (fullscreen) {
        DEVMODEA mode = {};
        mode.dmSize = kDevModeSize;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmPelsWidth = static_cast<DWORD>(width);
        mode.dmPelsHeight = static_cast<DWORD>(height);
        mode.dmBitsPerPel = static_cast<DWORD>(bits);
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            if (Box("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
                            "Instead?",
                            "Zarn GL", MB_YESNO | MB_ICONWARNING) == IDYES) {
                fullscreen = false;
            } else {
                // The class stays registered; the next closing unregisters it.
                Box("Program Will Now Close.", "ERROR", MB_OK | MB_ICONERROR);
                return false;
            }
        }
    }

    DWORD exStyle;
    DWORD style;
    if (fullscreen) {
        ShowCursor(0);
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
    } else {
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    }

    // The outer size that gives the requested client size.
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, 0, exStyle);

    // Outer top-left corner at the screen's top-left corner in both modes.
    hWnd = CreateWindowExA(exStyle, kClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, hInstance, nullptr);
    if (hWnd == nullptr) return FailOpening("Window Creation Error.");

    if (!pixelFormatFilled) {
        FillPixelFormat(bits);
        pixelFormatFilled = true;
    }

    hDC = GetDC(hWnd);
    if (hDC == nullptr) return FailOpening("Can't Create A GL Device Context.");

    const int format = ChoosePixelFormat(hDC, &pixelFormat);
    if (format == 0) return FailOpening("Can't Find A Suitable PixelFormat.");
    if (!SetPixelFormat(hDC, format, &pixelFormat)) return FailOpening("Can't Set The PixelFormat.");

    hRC = wglCreateContext(hDC);
    if (hRC == nullptr) return FailOpening("Can't Create A GL Rendering Context.");
    if (!wglMakeCurrent(hDC, hRC)) return FailOpening("Can't Activate The GL Rendering Context.");

    ShowWindow(hWnd, SW_SHOW);
    SetForegroundWindow(hWnd);
    SetFocus(hWnd);
    ResizeViewport(width, height);

    // The book's load failures are the card's message boxes; the failing load
    // step has shown its own message before this one.
    loadErrorReporter = ShowError;
    if (!InitScene(fullscreen)) return FailOpening("Initialization Failed.");
    return true;
}

void CloseDisplayWindow() {
    if (fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(1);
    }
    if (hRC != nullptr) {
        if (!wglMakeCurrent(nullptr, nullptr)) ShutdownError("Release Of DC And RC Failed.");
        if (!wglDeleteContext(hRC)) ShutdownError("Release Rendering Context Failed.");
        hRC = nullptr;
    }
    if (hDC != nullptr) {
        if (!ReleaseDC(hWnd, hDC)) ShutdownError("Release Device Context Failed.");
        hDC = nullptr;
    }
    if (hWnd != nullptr) {
        if (!DestroyWindow(hWnd)) ShutdownError("Could Not Release hWnd.");
        hWnd = nullptr;
    }
    if (!UnregisterClassA(kClassName, hInstance)) {
        ShutdownError("Could Not Unregister Class.");
        hInstance = nullptr;
    }
}
