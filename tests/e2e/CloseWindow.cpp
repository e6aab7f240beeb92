// Closes a top-level window of an X display as its close box would: waits for a window with the given
// title (and, where named, for a second window to appear too) and sends it WM_DELETE_WINDOW, the
// message a window manager sends when the user closes it.
//
// Usage: duvelin-close-window <title> [<title of a window to wait for first>]
// Exits 0 once the message is sent, 1 when a window did not appear within 30 s, 2 without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string WindowTitle(Display* display, Window window) {
    XTextProperty property{};
    std::string title;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    if ((XGetTextProperty(display, window, &property, netName) && property.value) ||
        (XGetWMName(display, window, &property) && property.value)) {
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

Window FindWindow(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            WindowTitle(display, children[i]) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <title> [<title to wait for first>]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no X display\n", argv[0]);
        return 2;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto waitFor = [&](const std::string& title) {
        Window window = 0;
        while (!(window = FindWindow(display, title)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!window)
            std::fprintf(stderr, "%s: no window \"%s\"\n", argv[0], title.c_str());
        return window;
    };
    if (argc > 2 && !waitFor(argv[2])) {
        XCloseDisplay(display);
        return 1;
    }
    const Window window = waitFor(argv[1]);
    if (!window) {
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
