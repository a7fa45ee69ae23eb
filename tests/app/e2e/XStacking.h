#pragma once

// What the X server says of one program's top-level windows: which exist, which are mapped, in
// which order they are stacked and which has the keyboard, read as a person's desktop would see
// them (the window manager's frames and lists where one runs, the bare tree where none does).

#include "app/e2e/XWindowTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ov::e2e {

class XStacking {
public:
    struct Client {
        Window window = 0;
        std::string title;
        int width = 0;
        int height = 0;
        bool viewable = false;
    };

    explicit XStacking(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {
        // A window may go while the tree is walked.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XStacking() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XStacking(const XStacking&) = delete;
    XStacking& operator=(const XStacking&) = delete;

    bool isOpen() const { return connection_ != nullptr; }

    /// Every top-level window of process `pid` that carries a title, mapped or not, bottom to top
    /// in the order the X server stacks them.
    std::vector<Client> clientsOf(pid_t pid) {
        std::vector<Client> found;
        const Window root = DefaultRootWindow(connection_);
        for (const Window top : children(root)) {
            collect(top, pid, found, 0);
        }
        return found;
    }

    /// The first client of `pid` that `matches`, bottom to top.
    template <class Match>
    std::optional<Client> clientOf(pid_t pid, Match matches) {
        for (const auto& client : clientsOf(pid)) {
            if (matches(client)) {
                return client;
            }
        }
        return std::nullopt;
    }

    /// Where `window` stands among the root's children, bottom first (its frame's place where a
    /// window manager framed it); -1 when it is not below the root.
    int stackingPlace(Window window) {
        const Window top = topLevelOf(window);
        const auto all = children(DefaultRootWindow(connection_));
        const auto at = std::find(all.begin(), all.end(), top);
        return at == all.end() ? -1 : static_cast<int>(at - all.begin());
    }

    /// The window manager's own stacking list (_NET_CLIENT_LIST_STACKING), bottom first; empty
    /// where no window manager keeps one.
    std::vector<Window> managedStacking() { return windowList("_NET_CLIENT_LIST_STACKING"); }

    /// The window manager's active window (_NET_ACTIVE_WINDOW); 0 when none is named.
    Window activeWindow() {
        const auto list = windowList("_NET_ACTIVE_WINDOW");
        return list.empty() ? 0 : list.front();
    }

    /// The top-level window that holds the keyboard focus (the client inside a frame when the
    /// focus is on the frame or within it); 0 when the focus is nowhere or on the root.
    Window focusedClient() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection_, &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(connection_)) {
            return 0;
        }
        return clientAt(focus);
    }

    /// What a person sees and where their keys go at one moment, read while the server is held
    /// (no other client changes anything between the two readings): the client with the keyboard
    /// (`focusedClient`) and the client on top (`topClient`).
    struct Sight {
        Window focus = 0;
        Window top = 0;
    };
    Sight sight() {
        XGrabServer(connection_);
        const Sight seen{focusedClient(), topClient()};
        XUngrabServer(connection_);
        XSync(connection_, False);
        return seen;
    }
    /// Whether `client` is on top with the keyboard, in one reading.
    bool isInFrontWithKeyboard(Window client) {
        const auto seen = sight();
        return seen.top == client && seen.focus == client;
    }

    /// The client of the top-most window a person sees that can take the keyboard: where a window
    /// manager runs, the highest shown window of its stacking list; without one, the highest shown
    /// window that is not override-redirect (a menu, the program's small floating window). 0 when
    /// there is none.
    Window topClient() {
        const auto managed = managedStacking();
        if (!managed.empty()) {
            for (auto it = managed.rbegin(); it != managed.rend(); ++it) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(connection_, *it, &attributes) != 0 && attributes.map_state == IsViewable) {
                    return *it;
                }
            }
            return 0;
        }
        const auto all = children(DefaultRootWindow(connection_));
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, *it, &attributes) != 0 && attributes.map_state == IsViewable &&
                attributes.c_class != InputOnly && !attributes.override_redirect) {
                return clientAt(*it);
            }
        }
        return 0;
    }

    /// Where `window` stands on the screen, its window manager's frame included: x, y, width and
    /// height of the root's child that holds it.
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int right() const { return x + width; }
        int bottom() const { return y + height; }
    };
    std::optional<Frame> frameOf(Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection_, topLevelOf(window), &attributes) == 0) {
            return std::nullopt;
        }
        return Frame{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width};
    }

    /// Whether `window`'s window type names a dialog (_NET_WM_WINDOW_TYPE_DIALOG).
    bool isDialog(Window window) { return atomListHolds(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"); }

    /// Asks the window manager to iconify `client` (WM_CHANGE_STATE, as a program minimising its
    /// own window or a panel's button does).
    void iconify(Window client) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(connection_, "WM_CHANGE_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = IconicState;
        XSendEvent(connection_, DefaultRootWindow(connection_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(connection_, False);
    }

    /// Asks the window manager to activate `client` as a panel's task button does
    /// (_NET_ACTIVE_WINDOW from a pager): a minimised window comes back.
    void activate(Window client) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(connection_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(connection_, DefaultRootWindow(connection_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(connection_, False);
    }

    /// The ICCCM state the window manager gave `client` (WM_STATE: NormalState 1, IconicState 3);
    /// none where no manager set one.
    std::optional<long> wmState(Window client) {
        const Atom property = XInternAtom(connection_, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<long> state;
        if (XGetWindowProperty(connection_, client, property, 0, 2, False, property, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32 && count >= 1) {
            state = reinterpret_cast<long*>(data)[0];
        }
        if (data != nullptr) {
            XFree(data);
        }
        return state;
    }

    /// The sides of the pictures `client` gives the window manager as its icon (_NET_WM_ICON), in
    /// the order it gives them; empty when it gives none (the manager then shows its generic icon).
    std::vector<unsigned long> iconSides(Window client) {
        const Atom property = XInternAtom(connection_, "_NET_WM_ICON", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> sides;
        if (XGetWindowProperty(connection_, client, property, 0, 1L << 22, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* words = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long at = 0; at + 2 <= count && words[at] > 0;) {
                sides.push_back(words[at]);
                at += 2 + words[at] * words[at + 1];
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        return sides;
    }

    /// Whether `client`'s _NET_WM_STATE holds `state` (such as "_NET_WM_STATE_FULLSCREEN").
    bool hasState(Window client, const char* state) { return atomListHolds(client, "_NET_WM_STATE", state); }

    /// The window `client` is marked transient for (WM_TRANSIENT_FOR); none when it is not marked.
    std::optional<Window> transientFor(Window client) {
        Window owner = 0;
        if (XGetTransientForHint(connection_, client, &owner) == 0) {
            return std::nullopt;
        }
        return owner;
    }

    /// Whether `client` keeps one size: its WM_NORMAL_HINTS give a minimum size equal to its maximum.
    bool hasOneSize(Window client) {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(connection_, client, &hints, &supplied) == 0) {
            return false;
        }
        return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 && hints.min_width == hints.max_width &&
               hints.min_height == hints.max_height;
    }

    /// Whether the window manager offers `action` (such as "_NET_WM_ACTION_MAXIMIZE_HORZ") for
    /// `client` in its _NET_WM_ALLOWED_ACTIONS.
    bool allows(Window client, const char* action) { return atomListHolds(client, "_NET_WM_ALLOWED_ACTIONS", action); }

    /// A mapped menu of process `pid`: a top-level window the window manager does not frame
    /// (override-redirect), with its place on the screen; none while no menu is open.
    std::optional<Client> openMenuOf(pid_t pid, int* x = nullptr, int* y = nullptr) {
        for (const Window top : children(DefaultRootWindow(connection_))) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, top, &attributes) == 0 || !attributes.override_redirect ||
                attributes.map_state != IsViewable || pidOf(top) != pid || attributes.width < 40 ||
                attributes.height < 40) {
                continue;
            }
            if (x != nullptr) {
                *x = attributes.x;
            }
            if (y != nullptr) {
                *y = attributes.y;
            }
            return Client{top, title(top).value_or(""), attributes.width, attributes.height, true};
        }
        return std::nullopt;
    }

    /// The client window at or below `window`'s top-level ancestor that carries WM_STATE or a title.
    Window clientAt(Window window) {
        const Window top = topLevelOf(window);
        if (const auto client = titledBelow(top, 0)) {
            return *client;
        }
        return window;
    }

private:
    /// Whether the list of atoms `property` of `window` holds the atom named `name`.
    bool atomListHolds(Window window, const char* property, const char* name) {
        const Atom wanted = XInternAtom(connection_, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(connection_, window, XInternAtom(connection_, property, False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* atoms = reinterpret_cast<Atom*>(data);
            found = std::find(atoms, atoms + count, wanted) != atoms + count;
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    std::vector<Window> children(Window window) {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(connection_, window, &root, &parent, &list, &count) != 0) {
            result.assign(list, list + count);
        }
        if (list != nullptr) {
            XFree(list);
        }
        return result;
    }

    Window parentOf(Window window) {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, window, &root, &parent, &list, &count) == 0) {
            return 0;
        }
        if (list != nullptr) {
            XFree(list);
        }
        return parent;
    }

    Window topLevelOf(Window window) {
        const Window root = DefaultRootWindow(connection_);
        Window current = window;
        for (int depth = 0; depth < 16 && current != 0; ++depth) {
            const Window parent = parentOf(current);
            if (parent == root || parent == 0) {
                return current;
            }
            current = parent;
        }
        return current;
    }

    std::optional<std::string> title(Window window) { return windowTitle(connection_, window); }

    std::optional<pid_t> pidOf(Window window) {
        const Atom property = XInternAtom(connection_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<pid_t> pid;
        if (XGetWindowProperty(connection_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) {
            XFree(data);
        }
        return pid;
    }

    std::optional<Window> titledBelow(Window window, int depth) {
        if (title(window)) {
            return window;
        }
        if (depth > 3) {
            return std::nullopt;
        }
        for (const Window child : children(window)) {
            if (auto found = titledBelow(child, depth + 1)) {
                return found;
            }
        }
        return std::nullopt;
    }

    void collect(Window window, pid_t pid, std::vector<Client>& found, int depth) {
        if (const auto text = title(window); text && pidOf(window) == pid) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, window, &attributes) != 0) {
                found.push_back({window, *text, attributes.width, attributes.height,
                                 attributes.map_state == IsViewable});
            }
            return;
        }
        // A window manager's frame holds the client a level or two below.
        if (depth < 3) {
            for (const Window child : children(window)) {
                collect(child, pid, found, depth + 1);
            }
        }
    }

    std::vector<Window> windowList(const char* name) {
        const Atom property = XInternAtom(connection_, name, True);
        std::vector<Window> list;
        if (property == None) {
            return list;
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection_, DefaultRootWindow(connection_), property, 0, 1024, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* windows = reinterpret_cast<unsigned long*>(data);
            list.assign(windows, windows + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return list;
    }

    Display* connection_;
};

/// Follows the order and mapping of the root's children from the X server's own events
/// (SubstructureNotify on the root), so that a window shown above another for a moment is seen
/// however short the moment, as no reading every few milliseconds can promise.
class XStackingWatch {
public:
    /// How often a window of the program stood above the other window: as a window manager mapped
    /// it there, or as it was raised there once mapped; and how often it went beneath it again.
    struct Seen {
        int above = 0;
        int mappedAbove = 0;
        int raisedAbove = 0;
        int wentBeneath = 0;
        /// The server's events that put one of the program's windows above, and back beneath.
        std::string changes;
    };

    /// Follows whether any window of process `pid` stands above `window` (another program's) on
    /// `display`.
    XStackingWatch(const std::string& display, pid_t pid, Window window)
        : connection_(XOpenDisplay(display.c_str())), pid_(pid), window_(window) {
        if (connection_ == nullptr) {
            return;
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = DefaultRootWindow(connection_);
        // Selected before the tree is read: no change falls between the two.
        XSelectInput(connection_, root_, SubstructureNotifyMask);
        XSync(connection_, False);
        Window rootReturn = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, root_, &rootReturn, &parent, &list, &count) != 0) {
            order_.assign(list, list + count);
        }
        if (list != nullptr) {
            XFree(list);
        }
        for (const Window top : order_) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, top, &attributes) != 0 && attributes.map_state == IsViewable) {
                mapped_.push_back(top);
            }
        }
        above_ = programAbove();
    }
    ~XStackingWatch() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XStackingWatch(const XStackingWatch&) = delete;
    XStackingWatch& operator=(const XStackingWatch&) = delete;

    /// Takes in every change since the last call, judging the order after each.
    Seen poll() {
        if (connection_ == nullptr) {
            return seen_;
        }
        XSync(connection_, False);
        while (XPending(connection_) > 0) {
            XEvent event{};
            XNextEvent(connection_, &event);
            apply(event);
            const bool above = programAbove();
            if (above && !above_) {
                ++seen_.above;
                ++(event.type == MapNotify ? seen_.mappedAbove : seen_.raisedAbove);
                seen_.changes += "\n  " + sinceStart() + " above after " + described(event);
            } else if (!above && above_ && isMapped(topOfWindow())) {
                ++seen_.wentBeneath;
                seen_.changes += "\n  " + sinceStart() + " beneath again after " + described(event);
            }
            above_ = above;
        }
        return seen_;
    }

private:
    std::string sinceStart() const {
        return "at " +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
                       .count()) +
               " ms,";
    }
    static std::string hex(Window window) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%lx", window);
        return text;
    }
    static std::string described(const XEvent& event) {
        switch (event.type) {
        case CreateNotify:
            return "the creation of " + hex(event.xcreatewindow.window);
        case ReparentNotify:
            return "the reparenting of " + hex(event.xreparent.window);
        case MapNotify:
            return "the mapping of " + hex(event.xmap.window);
        case UnmapNotify:
            return "the unmapping of " + hex(event.xunmap.window);
        case DestroyNotify:
            return "the end of " + hex(event.xdestroywindow.window);
        case ConfigureNotify:
            return "the restacking of " + hex(event.xconfigure.window) + " above " + hex(event.xconfigure.above);
        case CirculateNotify:
            return "the circulation of " + hex(event.xcirculate.window);
        default:
            return "event " + std::to_string(event.type);
        }
    }

    void apply(const XEvent& event) {
        switch (event.type) {
        case CreateNotify:
            if (event.xcreatewindow.parent == root_) {
                place(event.xcreatewindow.window, std::nullopt, true);
            }
            break;
        case DestroyNotify:
            forget(event.xdestroywindow.window);
            break;
        case ReparentNotify:
            if (event.xreparent.parent == root_) {
                place(event.xreparent.window, std::nullopt, true);
            } else {
                forget(event.xreparent.window);
            }
            break;
        case MapNotify:
            if (!isMapped(event.xmap.window)) {
                mapped_.push_back(event.xmap.window);
            }
            owners_.erase(event.xmap.window);
            break;
        case UnmapNotify:
            mapped_.erase(std::remove(mapped_.begin(), mapped_.end(), event.xunmap.window), mapped_.end());
            break;
        case ConfigureNotify:
            if (event.xconfigure.event == root_) {
                place(event.xconfigure.window, event.xconfigure.above, false);
            }
            break;
        case CirculateNotify:
            place(event.xcirculate.window, std::nullopt, event.xcirculate.place == PlaceOnTop);
            break;
        default:
            break;
        }
    }

    /// Puts `window` right above `sibling`; without one, on top or at the bottom.
    void place(Window window, std::optional<Window> sibling, bool onTop) {
        order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
        if (sibling && *sibling != None) {
            const auto at = std::find(order_.begin(), order_.end(), *sibling);
            order_.insert(at == order_.end() ? order_.end() : at + 1, window);
        } else if (sibling || !onTop) {
            order_.insert(order_.begin(), window);
        } else {
            order_.push_back(window);
        }
    }

    void forget(Window window) {
        order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
        mapped_.erase(std::remove(mapped_.begin(), mapped_.end(), window), mapped_.end());
        owners_.erase(window);
    }

    bool isMapped(Window window) const { return std::find(mapped_.begin(), mapped_.end(), window) != mapped_.end(); }

    /// The root's child that holds the other window.
    Window topOfWindow() {
        Window current = window_;
        for (int depth = 0; depth < 16; ++depth) {
            Window rootReturn = 0;
            Window parent = 0;
            Window* list = nullptr;
            unsigned count = 0;
            if (XQueryTree(connection_, current, &rootReturn, &parent, &list, &count) == 0) {
                return current;
            }
            if (list != nullptr) {
                XFree(list);
            }
            if (parent == root_ || parent == 0) {
                return current;
            }
            current = parent;
        }
        return current;
    }

    /// Whether a mapped child of the root that holds a window of the program stands above the other
    /// window's, itself mapped.
    bool programAbove() {
        const Window other = topOfWindow();
        const auto at = std::find(order_.begin(), order_.end(), other);
        if (at == order_.end() || !isMapped(other)) {
            return false;
        }
        return std::any_of(at + 1, order_.end(), [&](Window top) { return isMapped(top) && ownedByProgram(top); });
    }

    bool ownedByProgram(Window top) {
        if (const auto known = owners_.find(top); known != owners_.end()) {
            return known->second;
        }
        // Only a window found holding one is remembered: a frame may be mapped before its client is
        // put into it.
        const bool owned = holdsProgramWindow(top, 0);
        if (owned) {
            owners_[top] = true;
        }
        return owned;
    }

    bool holdsProgramWindow(Window window, int depth) {
        const Atom property = XInternAtom(connection_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool owned = false;
        if (XGetWindowProperty(connection_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            owned = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_;
        }
        if (data != nullptr) {
            XFree(data);
        }
        if (owned || depth >= 3) {
            return owned;
        }
        Window rootReturn = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned children = 0;
        if (XQueryTree(connection_, window, &rootReturn, &parent, &list, &children) != 0) {
            for (unsigned index = 0; index < children && !owned; ++index) {
                owned = holdsProgramWindow(list[index], depth + 1);
            }
        }
        if (list != nullptr) {
            XFree(list);
        }
        return owned;
    }

    Display* connection_;
    pid_t pid_;
    Window window_;
    Window root_ = 0;
    std::vector<Window> order_;
    std::vector<Window> mapped_;
    std::map<Window, bool> owners_;
    bool above_ = false;
    Seen seen_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

inline std::ostream& operator<<(std::ostream& out, const XStacking::Client& client) {
    return out << "0x" << std::hex << client.window << std::dec << " \"" << client.title << "\" " << client.width << "x"
               << client.height << (client.viewable ? " viewable" : " not viewable");
}

} // namespace ov::e2e
