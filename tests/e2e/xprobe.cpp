// xprobe.cpp - what the end-to-end tests ask of the X server beyond xdotool
// and xwininfo:
//   xprobe close WINDOW     asks the window to close, as a window manager's
//                           close button does (WM_DELETE_WINDOW)
//   xprobe shot FILE.ppm    the whole screen as a binary PPM (P6), top row first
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

int Shot(Display* display, const char* path) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "xprobe: cannot read the screen\n");
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(attributes.width) * attributes.height * 3);
    size_t i = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            rgb[i++] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            rgb[i++] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            rgb[i++] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "xprobe: cannot write %s\n", path);
        return 1;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return (std::fclose(file) == 0 && ok) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "shot") != 0)) {
        std::fprintf(stderr, "usage: xprobe close WINDOW | xprobe shot FILE.ppm\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xprobe: no display\n");
        return 1;
    }
    int status;
    if (std::strcmp(argv[1], "close") == 0) {
        status = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    } else {
        status = Shot(display, argv[2]);
    }
    XCloseDisplay(display);
    return status;
}
