// driver_web.cpp - the conformance suite's desktop for the web backend, in a
// real browser: the suite runs inside the page (its output is read back by
// tests/web/run_in_browser.py through chromedriver), and the user's input is
// made as the page's DOM events, dispatched to where the browser would send
// them: keys to the focused element (on to the window, where the backend
// listens), buttons to the window's canvas at the CSS position of the client
// point on the scaled canvas. The close request is the browser discarding
// the page (pagehide, not kept in the back/forward cache). The events are the page's own (untrusted);
// the end-to-end tests of tests/web drive the card with the browser's real
// input.
#include <emscripten.h>

#include "tests/platform/conformance_driver.h"

using namespace platform;

namespace {

// KeyboardEvent.code and .key of the keys the suite presses.
const char* CodeOf(WPARAM vk) {
    switch (vk) {
    case VK_RIGHT: return "ArrowRight";
    case VK_LEFT: return "ArrowLeft";
    case VK_SPACE: return "Space";
    case VK_ESCAPE: return "Escape";
    case VK_RETURN: return "Enter";
    case VK_MENU: return "AltLeft";
    case VK_SHIFT: return "ShiftLeft";
    default: return nullptr;
    }
}

const char* KeyOf(WPARAM vk) {
    switch (vk) {
    case VK_SPACE: return " ";
    case VK_MENU: return "Alt";
    case VK_SHIFT: return "Shift";
    default: return CodeOf(vk);
    }
}

EM_JS(void, DispatchKey, (const char* code, const char* key, int down, int alt, int shift), {
    var target = document.activeElement || document.body;
    target.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup', {
        code: UTF8ToString(code), key: UTF8ToString(key), altKey: !!alt, shiftKey: !!shift,
        bubbles: true, cancelable: true
    }));
});

// A button going down and up at the client point (x, y) of the newest
// canvas; false when there is none shown.
EM_JS(int, DispatchClick, (int x, int y, int right), {
    var canvases = document.querySelectorAll('#card-stage canvas');
    var canvas = canvases[canvases.length - 1];
    if (!canvas || canvas.style.visibility == 'hidden') return 0;
    var box = canvas.getBoundingClientRect();
    var clientX = box.left + (x + 0.5) * box.width / canvas.width;
    var clientY = box.top + (y + 0.5) * box.height / canvas.height;
    var button = right ? 2 : 0;
    canvas.dispatchEvent(new MouseEvent('mousedown', {
        clientX: clientX, clientY: clientY, button: button, buttons: right ? 2 : 1, bubbles: true, cancelable: true
    }));
    canvas.dispatchEvent(new MouseEvent('mouseup', {
        clientX: clientX, clientY: clientY, button: button, buttons: 0, bubbles: true, cancelable: true
    }));
    return 1;
});

// The left button down at client point (fromX, fromY) of the newest canvas
// and up at (toX, toY), over whatever element lies there (the release reaches
// the canvas only when the pointer is over it, as in the browser).
EM_JS(int, DispatchDrag, (int fromX, int fromY, int toX, int toY), {
    var canvases = document.querySelectorAll('#card-stage canvas');
    var canvas = canvases[canvases.length - 1];
    if (!canvas || canvas.style.visibility == 'hidden') return 0;
    var box = canvas.getBoundingClientRect();
    function at(x, y) {
        return {clientX: box.left + (x + 0.5) * box.width / canvas.width,
                clientY: box.top + (y + 0.5) * box.height / canvas.height};
    }
    var from = at(fromX, fromY), to = at(toX, toY);
    canvas.dispatchEvent(new MouseEvent('mousedown', {
        clientX: from.clientX, clientY: from.clientY, button: 0, buttons: 1, bubbles: true, cancelable: true
    }));
    var target = document.elementFromPoint(to.clientX, to.clientY) || document.documentElement;
    target.dispatchEvent(new MouseEvent('mouseup', {
        clientX: to.clientX, clientY: to.clientY, button: 0, buttons: 0, bubbles: true, cancelable: true
    }));
    return 1;
});

// Whether the pointer shows over the newest canvas: 1, 0, or -1 with no canvas.
EM_JS(int, CanvasPointerShown, (), {
    var canvases = document.querySelectorAll('#card-stage canvas');
    var canvas = canvases[canvases.length - 1];
    if (!canvas) return -1;
    return getComputedStyle(canvas).cursor == 'none' ? 0 : 1;
});

EM_JS(int, HasPage, (), { return typeof document != 'undefined' ? 1 : 0; });

EM_JS(void, DispatchUnload, (), {
    window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));
});

// The tab hidden, then shown again: the page's visibility as the browser
// reports it for a hidden tab, and its visibilitychange event, twice. (The
// suite cannot wait for a real hidden tab: it runs inside calls through
// function pointers, where nothing may wait; the end-to-end test of
// tests/web hides the card's tab for real.)
EM_JS(void, DispatchHideAndShow, (), {
    [true, false].forEach(function(hidden) {
        Object.defineProperty(document, 'hidden', {configurable: true, get: function() { return hidden; }});
        Object.defineProperty(document, 'visibilityState', {
            configurable: true, get: function() { return hidden ? 'hidden' : 'visible'; }
        });
        document.dispatchEvent(new Event('visibilitychange'));
    });
    delete document.hidden;
    delete document.visibilityState;
});

}  // namespace

namespace driver {

bool Start(std::string* why) {
    if (!HasPage()) {
        *why = "no web page to drive (the suite runs in a browser: tests/web/run_in_browser.py)";
        return false;
    }
    return true;
}

void Reset() {}

bool PressKeys(HWND, const std::vector<WPARAM>& keys) {
    bool alt = false, shift = false;
    for (WPARAM vk : keys) {
        if (CodeOf(vk) == nullptr && !(vk >= 'A' && vk <= 'Z')) return false;
    }
    auto send = [&](WPARAM vk, bool down) {
        if (vk == VK_MENU) alt = down;
        if (vk == VK_SHIFT) shift = down;
        char code[8] = "KeyA", key[2] = "a";
        if (vk >= 'A' && vk <= 'Z') {
            code[3] = static_cast<char>(vk);
            key[0] = static_cast<char>(vk - 'A' + 'a');
            DispatchKey(code, key, down, alt, shift);
        } else {
            DispatchKey(CodeOf(vk), KeyOf(vk), down, alt, shift);
        }
    };
    for (WPARAM vk : keys) send(vk, true);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) send(*it, false);
    return true;
}

bool Click(HWND, int x, int y, bool right) { return DispatchClick(x, y, right) != 0; }

bool Drag(HWND, int fromX, int fromY, int toX, int toY) { return DispatchDrag(fromX, fromY, toX, toY) != 0; }

bool RequestClose(HWND) {
    DispatchUnload();
    return true;
}

bool HideAndShowAgain(HWND) {
    DispatchHideAndShow();
    return true;
}

bool PointerShown(HWND, bool* shown) {
    const int answer = CanvasPointerShown();
    *shown = answer == 1;
    return answer >= 0;
}

// The page's events become messages of the one queue, behind those posted before.
bool InputBeforeQuit() { return true; }

}  // namespace driver
