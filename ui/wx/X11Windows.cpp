/*
 * Finds a window by title, moves and restacks one by its id, and copies a screen rectangle into
 * RGB bytes. Each public call opens its own display connection and closes it on return, so no
 * state is kept between calls. An id from FindTopWindow can still be given to PlaceTopWindow,
 * because window ids belong to the server and not to the connection.
 */
#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <strings.h>

namespace vkui {

namespace {

// Closes the connection on every way out of a function. d is null when no display can be opened,
// so callers test it first.
struct DisplayRef {
    Display* d = XOpenDisplay(nullptr);
    ~DisplayRef() {
        if (d) XCloseDisplay(d);
    }
};

std::string windowTitle(Display* d, Window w) {
    std::string title;
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes are read. A missing property, or one of
    // another type, leaves the title empty and the older name is tried below.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Top-level windows are children of the root, or one level below under a window manager.
Window search(Display* d, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    // Toolkits also name windows that are never shown (a group leader): only a mapped one.
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (strcasecmp(windowTitle(d, children[i]).c_str(), title.c_str()) == 0 &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
    }
    // Runs only after all windows of this level failed, so a match here wins over a deeper one.
    // The child list is freed after both loops because both read it.
    for (unsigned i = 0; i < n && !found && depth > 0; ++i)
        found = search(d, children[i], title, depth - 1);
    if (children) XFree(children);
    return found;
}

} // namespace

unsigned long FindTopWindow(const std::string& title) {
    DisplayRef display;
    if (!display.d) return 0;
    return search(display.d, DefaultRootWindow(display.d), title, 1);
}

bool PlaceTopWindow(unsigned long window, int x, int y, unsigned long above) {
    DisplayRef display;
    if (!display.d || !window) return false;
    XMoveWindow(display.d, window, x, y);
    if (above) {
        // XRestackWindows takes the order from the top down and leaves the first where it is, so
        // window lands just under above.
        Window order[2] = {above, window};
        XRestackWindows(display.d, order, 2);
    }
    // Requests are only queued until now; this sends them and waits until the server has handled
    // them.
    XSync(display.d, False);
    return true;
}

bool GrabScreen(int x, int y, int width, int height, std::vector<unsigned char>& rgb) {
    DisplayRef ref;
    if (!ref.d || width <= 0 || height <= 0) return false;
    XImage* image = XGetImage(ref.d, DefaultRootWindow(ref.d), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image) return false;
    rgb.resize(size_t(width) * size_t(height) * 3);
    // Counts the zero bits below a colour mask: 0xFF0000 gives 16, so pixel 0x336699 yields red
    // 0x33. An empty mask gives 0 instead of looping forever.
    auto shift = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shift(image->red_mask), gs = shift(image->green_mask),
              bs = shift(image->blue_mask);
    unsigned char* out = rgb.data();
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            *out++ = (unsigned char)((p & image->red_mask) >> rs);
            *out++ = (unsigned char)((p & image->green_mask) >> gs);
            *out++ = (unsigned char)((p & image->blue_mask) >> bs);
        }
    XDestroyImage(image);
    return true;
}

} // namespace vkui
