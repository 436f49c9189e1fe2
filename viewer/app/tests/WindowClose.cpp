// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
#include <X11/Xlib.h>

#include <string>

namespace {
// Windows may go while the tree is read (menus of the view): such errors are no failure.
int ignoreErrors(::Display*, XErrorEvent*) {
    return 0;
}
} // namespace

int SendWindowClose(const std::string& title) {
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    XSync(d, False);
    auto* previous = XSetErrorHandler(ignoreErrors);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    int sent = 0;
    for (unsigned i = 0; i < n; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name && title == name) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = children[i];
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(deleteWindow);
            XSendEvent(d, children[i], False, NoEventMask, &e);
            ++sent;
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return sent;
}
