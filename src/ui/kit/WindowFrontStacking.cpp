// Which window stands in front: stacking one window beneath another (ours or another program's),
// showing one beneath the window in use, telling whether a person sees a window on top of its
// screen, and the program's windows minimised, hidden and brought back (Hide and the ways back).
#include "ui/kit/WindowFront.h"

#include "ui/kit/WindowFrontParts.h"
#include "ui/kit/WindowLayers.h"
#include "ui/kit/WindowsInUse.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov::ui {

using windowfront::returnsWithProgramProperty;
using windowfront::WindowsInUse;
using windowfront::widgetOf;
using windowfront::isOrdinary;

namespace {

using xcbwindows::topLevelOf;
using xcbwindows::windowManagerRuns;
using xcbwindows::windowOf;

/// Shows `window`, not shown yet, without activating it: the user time of 0 that Qt then gives the
/// window as it maps keeps a window manager from focusing it. It takes the keyboard as soon as the
/// person gives it.
void showWithoutKeyboard(QWidget& window) {
    // Qt reads the wish from the native window, which may exist already.
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        handle->setProperty("_q_showWithoutActivating", true);
    }
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow* handle = window.windowHandle()) {
        handle->setProperty("_q_showWithoutActivating", false);
    }
}

/// Without a window manager a window maps where it stands among the others, and a new one stands
/// on top: stacked beneath `inFront` before it maps, it never shows over it, not even for a moment.
void stackBeneathBeforeShowing(QWidget& window, std::uint32_t inFront) {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr || window.isVisible() || windowManagerRuns(c)) {
        return;
    }
    window.winId();
    if (const auto id = windowOf(window)) {
        const std::uint32_t values[] = {topLevelOf(c, inFront), XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
}

/// Every hidden window but `except` back, the one last used last.
void restoreAllBut(const QWidget* except) {
    QWidget* last = windowLastUsed();
    std::vector<QWidget*> hidden;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const bool closedByPerson = !top->isVisible() && top->property(returnsWithProgramProperty).toBool();
        if (top != except && ((top->isVisible() && top->isMinimized()) || closedByPerson)) {
            hidden.push_back(top);
        }
    }
    std::stable_partition(hidden.begin(), hidden.end(), [last](const QWidget* w) { return w != last; });
    WindowsInUse::instance().hiddenFrom = nullptr;
    for (QWidget* window : hidden) {
        if (window->isVisible()) {
            unminimise(*window);
        } else {
            // Mapped again in the state it had when it was closed.
            window->setProperty(returnsWithProgramProperty, false);
            window->show();
        }
    }
}

/// Where `top`, a child of the root, stands on the screen; none when it is gone.
std::optional<QRect> rootChildFrame(xcb_connection_t* c, xcb_window_t top) {
    std::unique_ptr<xcb_get_geometry_reply_t, xcbcalls::FreeReply> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!geometry) {
        return std::nullopt;
    }
    const int border = 2 * geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
}

/// Whether `top`, a child of the root, is one a person sees: mapped, drawn and under the window
/// manager's rule (a menu or the small floating window, override-redirect, stands aside).
bool isShownRootChild(xcb_connection_t* c, xcb_window_t top) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect == 0 &&
           attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
}

} // namespace

/// `window`, which the window manager did not give the keyboard, lies beneath the window that has
/// it: put back there when the manager (or anyone) raised it over that window.
void windowfront::keepBeneathTheKeyboard(QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = windowOf(window);
    const auto focus = c != nullptr ? xcbwindows::focusedWindow(c) : std::nullopt;
    if (!id || !focus) {
        return;
    }
    const xcb_window_t holder = topLevelOf(c, *focus);
    const xcb_window_t own = topLevelOf(c, *id);
    const auto order = xcbwindows::stackingOrder(c);
    const auto holderAt = std::find(order.begin(), order.end(), holder);
    const auto ownAt = std::find(order.begin(), order.end(), own);
    if (holder == own || holderAt == order.end() || ownAt == order.end() || ownAt < holderAt) {
        return;
    }
    if (QWidget* ours = widgetOf(holder)) {
        stackBeneath(window, *ours);
    } else {
        stackBeneath(window, holder);
    }
}

void bringForwardBeneath(QWidget& window, QWidget& inFront) {
    if (!window.isVisible()) {
        showBeneath(window, inFront);
        return;
    }
    if (!window.isMinimized()) {
        // Raising it first would hand it the top and, with some window managers, the keyboard.
        if (qApp != nullptr) {
            WindowsInUse::instance().usedBeneath(window, inFront);
        }
        stackBeneath(window, inFront);
        inFront.raise();
        if (!inFront.isActiveWindow()) {
            askForKeyboard(inFront);
        }
        return;
    }
    unminimise(window);
    window.raise();
    // Restacked over it again, without a window manager too; the keyboard stays where it is, or
    // comes back there if the window manager handed it to the window that came back.
    inFront.raise();
    askForKeyboard(inFront);
}

void showBeneath(QWidget& window, QWidget& inFront) {
    if (const auto above = inFront.isVisible() ? windowOf(inFront) : std::nullopt) {
        stackBeneathBeforeShowing(window, *above);
    }
    showWithoutKeyboard(window);
    if (qApp != nullptr) {
        WindowsInUse::instance().usedBeneath(window, inFront);
    }
    stackBeneath(window, inFront);
    inFront.raise();
}

void showBeneath(QWidget& window, std::uint32_t inFront) {
    stackBeneathBeforeShowing(window, inFront);
    showWithoutKeyboard(window);
    stackBeneath(window, inFront);
}

bool windowsArePlaced() {
    xcb_connection_t* c = xcbcalls::connection();
    return c == nullptr || windowManagerRuns(c);
}

void stackBeneath(QWidget& window, QWidget& inFront) {
    if (layerOf(inFront) > layerOf(window)) {
        // `inFront` stands in a layer above the whole of this window's (the settings over the
        // stages): this one comes to the top of its own layer, right beneath the windows above.
        window.raise();
        arrangeWindowsNow();
        return;
    }
    const auto above = windowOf(inFront);
    if (!above) {
        window.lower();
        return;
    }
    stackBeneath(window, *above);
}

void stackBeneath(QWidget& window, std::uint32_t inFront) {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = windowOf(window);
    if (c == nullptr || !id) {
        window.lower();
        return;
    }
    if (windowManagerRuns(c)) {
        // The window manager answers a request to go below by lowering the window to the bottom of
        // its layer. A sibling cannot be named: the other window sits in a frame of the window
        // manager's, not beside this one, and the server would refuse the whole request.
        const std::uint32_t values[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        // Without one the server puts it right below the other window's top level.
        const std::uint32_t values[] = {topLevelOf(c, inFront), XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
}

bool isSeenOnTop(const QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = window.isVisible() ? windowOf(window) : std::nullopt;
    if (c == nullptr || !id) {
        return window.isVisible() && !window.isMinimized();
    }
    std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    const xcb_window_t own = topLevelOf(c, *id);
    const auto ownFrame = rootChildFrame(c, own);
    if (!ownFrame) {
        return false;
    }
    // The screen it is on, in the X server's pixels.
    QRect screen = *ownFrame;
    if (const QScreen* on = window.screen()) {
        const QRect logical = on->geometry();
        const qreal ratio = on->devicePixelRatio();
        screen = QRect(logical.topLeft(), logical.size() * ratio);
    }
    // Top to bottom: the first shown window on that screen is the one in front.
    const auto order = xcbwindows::stackingOrder(c);
    for (auto it = order.rbegin(); it != order.rend() && *it != own; ++it) {
        if (!isShownRootChild(c, *it)) {
            continue;
        }
        if (xcbwindows::isDesktopPart(c, *it)) {
            // A panel or a dock stands beside the windows, not in front of them.
            continue;
        }
        if (const auto frame = rootChildFrame(c, *it); frame && frame->intersects(screen)) {
            return false;
        }
    }
    return true;
}

void returnWithProgram(QWidget& window) { window.setProperty(returnsWithProgramProperty, true); }

bool isClosedByPerson(const QWidget& window) {
    return !window.isVisible() && window.property(returnsWithProgramProperty).toBool();
}

void minimise(QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = window.isVisible() ? windowOf(window) : std::nullopt;
    if (c == nullptr || !id) {
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        return;
    }
    if (window.windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
        // No window manager minimises a window it does not manage (the small window): it is put
        // away, and comes back with the program's others. Without a manager nothing is minimised.
        if (xcbwindows::windowManagerRuns(c)) {
            returnWithProgram(window);
            window.hide();
        }
        return;
    }
    // The ICCCM's request to iconify a window, as a panel's minimise button sends it.
    constexpr std::uint32_t iconicState = 3;
    xcbwindows::askWindowManager(c, *id, xcbcalls::atom(c, "WM_CHANGE_STATE"), iconicState);
    xcb_flush(c);
}

void unminimise(QWidget& window) {
    if (!window.isMinimized()) {
        return;
    }
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = windowOf(window);
    if (c == nullptr || !id) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        return;
    }
    // Mapping an iconic window asks the window manager to restore it; it comes back in the state
    // it was hidden in, which Qt then reads from the window's properties.
    xcb_map_window(c, *id);
    xcb_flush(c);
}

void hideProgram() {
    followWindowsInUse();
    QWidget* active = windowInUse();
    if (active != nullptr && isOrdinary(*active)) {
        WindowsInUse::instance().used(*active);
        WindowsInUse::instance().hiddenFrom = active;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const bool popup = top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip;
        if (top->isVisible() && !top->isMinimized() && !popup) {
            markHiddenWithProgram(*top);
            minimise(*top);
        }
    }
}

void restoreProgram() { restoreAllBut(nullptr); }

void bringProgramBack(QWidget* front) {
    QWidget* inFront = front;
    if (inFront == nullptr) {
        // The window the person worked in when the program hid, while it is still hidden; else the
        // one last used.
        QWidget* hiddenFrom = qApp != nullptr ? WindowsInUse::instance().hiddenFrom.data() : nullptr;
        inFront = hiddenFrom != nullptr && hiddenFrom->isVisible() && hiddenFrom->isMinimized() ? hiddenFrom
                                                                                               : windowLastUsed();
    }
    restoreAllBut(inFront);
    if (inFront != nullptr) {
        bringForward(*inFront);
    }
}

} // namespace ov::ui
