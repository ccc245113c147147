// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the two things of a user's desktop that a bare X server lacks and the session
// needs:
// - a keyboard with the Portuguese letters (ã, é, ç ...) and a Polish ł on keys of their own,
//   so that typing them is as plain as typing ASCII; borrowing a key for each letter at the
//   moment it is typed races with the program reading the new keyboard map, and letters get
//   lost;
// - a window manager's answer to a request to iconify a window (ICCCM WM_CHANGE_STATE): the
//   window is unmapped and its WM_STATE becomes Iconic; when it is mapped again (the user picks
//   it on the taskbar), WM_STATE becomes Normal. Without it minimizing could not be told from
//   doing nothing.
// With --tray it is also the notification area (the freedesktop.org system tray): it takes the
// tray selection, and an icon that asks to dock is embedded at the screen's top right corner,
// 32 x 32 at (screen width - 40, 8), where a screenshot can see it.
// It reports on stdout, one line each: "ready", "iconified <id>", "restored <id>", "docked <id>".
// Usage: desktop_stub [--tray] (on $DISPLAY); start it before the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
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
    {XK_lstroke, XK_Lstroke},  // a letter the Western code page lacks
};

// Puts the letters that the keyboard's layout lacks on keys that carry nothing.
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
    std::size_t next = 0;
    for (const auto& [lower, upper] : kLetters) {
        if (XKeysymToKeycode(display, lower) != 0) continue;  // the layout has it already
        KeySym pair[2] = {lower, upper};
        XChangeKeyboardMapping(display, free[next++], 2, pair, 1);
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

// Takes the tray selection of the default screen and tells the clients that wait for one.
Window becomeTray(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    char name[32];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(display));
    const Atom selection = XInternAtom(display, name, False);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) return None;
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = long(selection);
    manager.xclient.data.l[2] = long(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    return tray;
}

// Puts a docking icon into a frame of its own and tells it so (XEMBED).
void dock(Display* display, Window icon) {
    const int screen = DefaultScreen(display);
    const Window frame = XCreateSimpleWindow(display, DefaultRootWindow(display),
                                             DisplayWidth(display, screen) - 40, 8, 32, 32, 0, 0,
                                             WhitePixel(display, screen));
    XReparentWindow(display, icon, frame, 0, 0);
    XResizeWindow(display, icon, 32, 32);
    XMapWindow(display, icon);
    XMapRaised(display, frame);
    XEvent notify{};
    notify.xclient.type = ClientMessage;
    notify.xclient.window = icon;
    notify.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    notify.xclient.format = 32;
    notify.xclient.data.l[0] = CurrentTime;
    notify.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.xclient.data.l[3] = long(frame);
    XSendEvent(display, icon, False, NoEventMask, &notify);
    XSync(display, False);
}

void report(const char* what, Window window) {
    std::printf("%s 0x%lx\n", what, window);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool withTray = argc > 1 && std::strcmp(argv[1], "--tray") == 0;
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
    const Window tray = withTray ? becomeTray(display) : None;
    if (withTray && tray == None) {
        std::fprintf(stderr, "desktop_stub: another program is the notification area\n");
        return 1;
    }
    const Atom trayOpcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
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
        } else if (event.type == ClientMessage && tray != None && event.xclient.window == tray &&
                   event.xclient.message_type == trayOpcode && event.xclient.data.l[1] == 0) {
            const Window icon = Window(event.xclient.data.l[2]);  // SYSTEM_TRAY_REQUEST_DOCK
            dock(display, icon);
            report("docked", icon);
        } else if (event.type == MapNotify && iconified.erase(event.xmap.window) > 0) {
            setWmState(display, event.xmap.window, NormalState);
            XSync(display, False);
            report("restored", event.xmap.window);
        }
    }
}
