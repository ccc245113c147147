// Stands in for the two things of a user's desktop that a bare X server lacks and the session
// needs:
// - a keyboard with the Portuguese letters (ã, é, ç ...) on keys of their own, so that typing
//   them is as plain as typing ASCII; borrowing a key for each letter at the moment it is typed
//   races with the program reading the new keyboard map, and letters get lost;
// - a window manager's answer to a request to iconify a window (ICCCM WM_CHANGE_STATE): the
//   window is unmapped and its WM_STATE becomes Iconic; when it is mapped again (the user picks
//   it on the taskbar), WM_STATE becomes Normal. Without it minimizing could not be told from
//   doing nothing.
// It reports on stdout, one line each: "ready", "iconified <id>", "restored <id>".
// Usage: desktop_stub (on $DISPLAY); start it before the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

// Each letter with its capital, on one key.
const std::pair<KeySym, KeySym> kLetters[] = {
    {XK_aacute, XK_Aacute}, {XK_agrave, XK_Agrave}, {XK_acircumflex, XK_Acircumflex},
    {XK_atilde, XK_Atilde}, {XK_ccedilla, XK_Ccedilla}, {XK_eacute, XK_Eacute},
    {XK_ecircumflex, XK_Ecircumflex}, {XK_iacute, XK_Iacute}, {XK_oacute, XK_Oacute},
    {XK_ocircumflex, XK_Ocircumflex}, {XK_otilde, XK_Otilde}, {XK_uacute, XK_Uacute},
};

// Puts the letters on keys that carry nothing.
bool addLetters(Display* display) {
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKey);
    std::vector<int> free;
    for (int code = last; code >= first; --code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i) empty = empty && map[(code - first) * perKey + i] == NoSymbol;
        if (empty) free.push_back(code);
    }
    XFree(map);
    if (free.size() < std::size(kLetters)) return false;
    for (std::size_t i = 0; i < std::size(kLetters); ++i) {
        KeySym pair[2] = {kLetters[i].first, kLetters[i].second};
        XChangeKeyboardMapping(display, free[i], 2, pair, 1);
    }
    XSync(display, False);
    return true;
}

void setWmState(Display* display, Window window, long state) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] = {state, None};  // the state and the icon window
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
}

void report(const char* what, Window window) {
    std::printf("%s 0x%lx\n", what, window);
    std::fflush(stdout);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "desktop_stub: cannot open the display\n");
        return 1;
    }
    if (!addLetters(display)) {
        std::fprintf(stderr, "desktop_stub: no free keys for the Portuguese letters\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Atom changeState = XInternAtom(display, "WM_CHANGE_STATE", False);
    // Iconify requests are sent to the root window for structure or substructure listeners
    // (Qt uses the first, xdotool the second); map notifications of its children come with
    // the second.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    std::set<Window> iconified;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == changeState &&
            event.xclient.format == 32 && event.xclient.data.l[0] == IconicState) {
            const Window window = event.xclient.window;
            iconified.insert(window);
            setWmState(display, window, IconicState);
            XUnmapWindow(display, window);
            XSync(display, False);
            report("iconified", window);
        } else if (event.type == MapNotify && iconified.erase(event.xmap.window) > 0) {
            setWmState(display, event.xmap.window, NormalState);
            XSync(display, False);
            report("restored", event.xmap.window);
        }
    }
}
