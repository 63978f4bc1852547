// xprobe.cpp - what the end-to-end tests ask of the X server beyond xdotool
// and xwininfo:
//   xprobe close WINDOW     asks the window to close, as a window manager's
//                           close button does (WM_DELETE_WINDOW)
//   xprobe shot FILE.ppm    the whole screen as a binary PPM (P6), top row first
//   xprobe rgb WIDTH HEIGHT the top-left WIDTH x HEIGHT pixels of the screen as
//                           raw RGB bytes on stdout, top row first (a cheap
//                           look for tests that look many times a second)
//   xprobe frames WINDOW SECONDS
//                           how many times the window's picture was drawn into
//                           during that many seconds, as the X server saw it
//                           (DAMAGE: one drawing request, whatever its size,
//                           counts once; a presented OpenGL frame is one)
//   xprobe cover X Y WIDTH HEIGHT SECONDS
//                           lays a magenta window over that part of the screen
//                           for that many seconds, then takes it away: what
//                           lay under it is uncovered (there is no backing
//                           store, so only its owner can draw it again)
// Exit status 0 on success, 1 with a message on stderr otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

int Frames(Display* display, Window window, double seconds) {
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "xprobe: the X server has no DAMAGE extension\n");
        return 1;
    }
    // Every drawing request into the window reports its rectangles; the last
    // rectangle of a request comes without `more`.
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    // The server reports the whole window once as the object is made: that
    // is no drawing, and it is here by the time the round trip returns.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long frames = 0;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify &&
                !reinterpret_cast<XDamageNotifyEvent*>(&event)->more) {
                ++frames;
            }
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval timeout;
        timeout.tv_sec = static_cast<time_t>(us / 1000000);
        timeout.tv_usec = static_cast<suseconds_t>(us % 1000000);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
    XDamageDestroy(display, damage);
    std::printf("%ld\n", frames);
    return 0;
}

int Cover(Display* display, int x, int y, int width, int height, double seconds) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;  // laid where asked, whatever manages windows
    attributes.background_pixel = 0xFF00FF;
    Window cover = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    XDestroyWindow(display, cover);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool raw = argc == 4 && std::strcmp(argv[1], "rgb") == 0;
    const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
    const bool shot = argc == 3 && std::strcmp(argv[1], "shot") == 0;
    const bool frames = argc == 4 && std::strcmp(argv[1], "frames") == 0;
    const bool cover = argc == 7 && std::strcmp(argv[1], "cover") == 0;
    if (!raw && !close && !shot && !frames && !cover) {
        std::fprintf(stderr,
                     "usage: xprobe close WINDOW | xprobe shot FILE.ppm | xprobe rgb WIDTH HEIGHT |\n"
                     "       xprobe frames WINDOW SECONDS | xprobe cover X Y WIDTH HEIGHT SECONDS\n");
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
    } else if (close) {
        status = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    } else if (shot) {
        status = Shot(display, argv[2]);
    } else if (frames) {
        status = Frames(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atof(argv[3]));
    } else {
        status = Cover(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atof(argv[6]));
    }
    XCloseDisplay(display);
    return status;
}
