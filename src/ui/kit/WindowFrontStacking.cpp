// Which window stands in front: stacking one window beneath another (ours or another program's),
// showing one beneath the window in use, telling whether a person sees a window on top of its
// screen, and the program's windows minimised, hidden and brought back (Hide and the ways back).
#include "ui/kit/WindowFront.h"

#include "ui/kit/WindowFrontParts.h"
#include "ui/kit/WindowLayers.h"
#include "ui/kit/WindowsInUse.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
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

/// A window manager may stand a window it maps on top of its layer before the window's request to
/// go below is read (xfwm4 raises every window it maps; mutter maps it on top and restacks it a
/// moment later), over the window the person works in. A window that is to come beneath that one
/// asks to be managed in the layer below the ordinary windows (`_NET_WM_STATE_BELOW`, which a
/// manager reads as it takes the window on): mapped there, it stands beneath every ordinary window.
/// Once mapped it is stacked beneath the window in use again and taken back to the ordinary layer,
/// in one batch of requests, so that it stays an ordinary window the person can bring forward.
class BelowUntilMapped final : public QObject, public QAbstractNativeEventFilter {
public:
    /// Before `window`, not shown yet, is shown: `restack` puts it beneath the window in use.
    static void ask(QWidget& window, std::function<void()> restack) {
        xcb_connection_t* c = xcbcalls::connection();
        if (c == nullptr || window.isVisible() || !windowManagerRuns(c)) {
            return;
        }
        window.winId();
        const auto id = windowOf(window);
        if (!id) {
            return;
        }
        // Qt adds its own states (full screen) to those it finds on the window as it maps it.
        const xcb_atom_t below = xcbcalls::atom(c, "_NET_WM_STATE_BELOW");
        xcb_change_property(c, XCB_PROP_MODE_APPEND, *id, xcbcalls::atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                            &below);
        new BelowUntilMapped(window, *id, std::move(restack));
    }

    ~BelowUntilMapped() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Hide && !done_) {
            // Hidden before the window manager mapped it: no state of a withdrawn window lasts
            // (the manager drops them all), and Qt writes its own again as it next shows it.
            done_ = true;
            if (xcb_connection_t* c = xcbcalls::connection()) {
                xcb_delete_property(c, id_, xcbcalls::atom(c, "_NET_WM_STATE"));
                xcb_flush(c);
            }
            deleteLater();
        }
        return false;
    }

public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (done_ || eventType != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY ||
            reinterpret_cast<const xcb_map_notify_event_t*>(event)->window != id_) {
            return false;
        }
        done_ = true;
        if (xcb_connection_t* c = xcbcalls::connection()) {
            restack_();
            constexpr std::uint32_t remove = 0;
            constexpr std::uint32_t fromApplication = 1;
            xcbwindows::askWindowManager(c, id_, xcbcalls::atom(c, "_NET_WM_STATE"), remove,
                                         xcbcalls::atom(c, "_NET_WM_STATE_BELOW"), XCB_NONE, fromApplication);
            xcb_flush(c);
        }
        deleteLater();
        return false;
    }

private:
    BelowUntilMapped(QWidget& window, xcb_window_t id, std::function<void()> restack)
        : QObject(&window), id_(id), restack_(std::move(restack)) {
        window.installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    xcb_window_t id_;
    std::function<void()> restack_;
    bool done_ = false;
};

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
    BelowUntilMapped::ask(window, [shown = QPointer<QWidget>(&window), over = QPointer<QWidget>(&inFront)] {
        if (shown != nullptr && over != nullptr && over->isVisible()) {
            stackBeneath(*shown, *over);
        }
    });
    showWithoutKeyboard(window);
    if (qApp != nullptr) {
        WindowsInUse::instance().usedBeneath(window, inFront);
    }
    stackBeneath(window, inFront);
    inFront.raise();
}

void showBeneath(QWidget& window, std::uint32_t inFront) {
    stackBeneathBeforeShowing(window, inFront);
    BelowUntilMapped::ask(window, [shown = QPointer<QWidget>(&window), inFront] {
        if (shown != nullptr) {
            stackBeneath(*shown, inFront);
        }
    });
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
