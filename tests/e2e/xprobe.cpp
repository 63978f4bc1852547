// xprobe.cpp - what the end-to-end tests ask of the X server beyond xdotool
// and xwininfo:
//   xprobe close WINDOW     asks the window to close, as a window manager's
//                           close button does (WM_DELETE_WINDOW)
//   xprobe shot FILE.ppm    the whole screen as a binary PPM (P6), top row first
//   xprobe rgb WIDTH HEIGHT the top-left WIDTH x HEIGHT pixels of the screen as
//                           raw RGB bytes on stdout, top row first (a cheap
//                           look for tests that look many times a second)
// Exit status 0 on success, 1 with a message on stderr otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Close(Display* display, Window window) {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(display, window, False, NoEventMask, &event)) {
        std::fprintf(stderr, "xprobe: cannot send the close request\n");
        return 1;
    }
    XSync(display, False);
    return 0;
}

// The top-left width x height pixels of the screen as RGB, top row first
// (the whole screen for a width or height of 0). False when it cannot be read.
bool ReadScreen(Display* display, int* width, int* height, std::vector<unsigned char>* rgb) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (*width <= 0 || *width > attributes.width) *width = attributes.width;
    if (*height <= 0 || *height > attributes.height) *height = attributes.height;
    XImage* image = XGetImage(display, root, 0, 0, *width, *height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "xprobe: cannot read the screen\n");
        return false;
    }
    rgb->resize(static_cast<size_t>(*width) * *height * 3);
    size_t i = 0;
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            (*rgb)[i++] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            (*rgb)[i++] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            (*rgb)[i++] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

int Shot(Display* display, const char* path) {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    if (!ReadScreen(display, &width, &height, &rgb)) return 1;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "xprobe: cannot write %s\n", path);
        return 1;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return (std::fclose(file) == 0 && ok) ? 0 : 1;
}

int Raw(Display* display, int width, int height) {
    std::vector<unsigned char> rgb;
    if (width <= 0 || height <= 0 || !ReadScreen(display, &width, &height, &rgb)) return 1;
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size();
    return (std::fflush(stdout) == 0 && ok) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool raw = argc == 4 && std::strcmp(argv[1], "rgb") == 0;
    if (!raw && (argc != 3 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "shot") != 0))) {
        std::fprintf(stderr, "usage: xprobe close WINDOW | xprobe shot FILE.ppm | xprobe rgb WIDTH HEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xprobe: no display\n");
        return 1;
    }
    int status;
    if (raw) {
        status = Raw(display, std::atoi(argv[2]), std::atoi(argv[3]));
    } else if (std::strcmp(argv[1], "close") == 0) {
        status = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    } else {
        status = Shot(display, argv[2]);
    }
    XCloseDisplay(display);
    return status;
}
