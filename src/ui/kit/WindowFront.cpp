// Who has the keyboard and which window stands in front, in one file: bringing a window forward,
// showing one beneath another, asking for attention, handing the keyboard on and minimising all
// read and change the same X state (the input focus, the stacking order, the input and urgency
// hints) through the same private helpers and the one record of the windows in use, and the rule
// that the window with the keyboard is the one on top holds only while all of them agree. Split
// apart, those helpers and that record would become an interface of their own for no other user.
#include "ui/kit/WindowFront.h"

#include "ui/kit/WindowLayers.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::ui {

namespace {

/// How long after the focus went nowhere the program looks whether anyone took it (X names the
/// new focus a moment after the window that had it went).
constexpr int keyboardLookMilliseconds = 150;

using xcbwindows::topLevelOf;
using xcbwindows::windowManagerRuns;
using xcbwindows::windowOf;
using xcbwindows::windowProperty;

/// How often the program looks whether the window manager gave a window it asked for the keyboard.
constexpr int answerLookMilliseconds = 20;

/// The program's top-level window whose frame (or itself, without a window manager) is `top`, a
/// child of the root; none when it is another program's.
QWidget* widgetOf(xcb_window_t top) {
    xcb_connection_t* c = xcbcalls::connection();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto id = widget->isVisible() ? windowOf(*widget) : std::nullopt;
        if (id && (*id == top || topLevelOf(c, *id) == top)) {
            return widget;
        }
    }
    return nullptr;
}

/// Whether the X focus is on no window at all (none, the pointer's root, or the root itself).
bool focusIsNowhere(xcb_connection_t* c) { return !xcbwindows::focusedWindow(c); }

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

/// A window a person works in: an ordinary window or a dialog, not a menu, tooltip or splash.
bool isOrdinary(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

/// Marks a window that gives the keyboard back when it closes, as a dialog does.
constexpr const char* returnsKeyboardProperty = "ovReturnsKeyboardOnClose";
/// Marks a window the person closed that comes back with the program's hidden windows.
constexpr const char* returnsWithProgramProperty = "ovReturnsWithProgram";

bool returnsKeyboard(const QWidget& window) {
    return window.isWindow() &&
           (window.windowType() == Qt::Dialog || window.property(returnsKeyboardProperty).toBool());
}

/// The window of another program that holds the keyboard: with a window manager its active window
/// (`anotherProgramsWindowInUse`), without one the X focus itself, which may be a window inside
/// the program's top-level window (the one that takes the keys).
std::optional<xcb_window_t> anotherProgramsFocus() {
    xcb_connection_t* c = xcbcalls::connection();
    const auto top = anotherProgramsWindowInUse();
    if (c == nullptr || !top || windowManagerRuns(c)) {
        return top;
    }
    std::unique_ptr<xcb_get_input_focus_reply_t, xcbcalls::FreeReply> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus ? std::optional<xcb_window_t>(focus->focus) : top;
}

/// Hands the keyboard to `window`, another program's: the window manager is asked to activate it
/// where one runs; without one the focus is set on it, while it is shown. False when it is not.
bool giveKeyboardTo(xcb_window_t window) {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return false;
    }
    std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    if (windowManagerRuns(c)) {
        // From a pager-like tool: honoured as asked.
        constexpr std::uint32_t fromPager = 2;
        xcbwindows::askWindowManager(c, window, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"), fromPager, XCB_CURRENT_TIME);
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    return true;
}

/// Stacks `window`, shown, over every other window, without flushing: the caller's requests that
/// follow go to the server in the same batch.
void raiseToTop(xcb_connection_t* c, const QWidget& window) {
    if (const auto id = window.isVisible() ? windowOf(window) : std::nullopt) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, topLevelOf(c, *id), XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
}

/// Without a window manager a click gives one of the program's windows the keyboard (Qt asks for
/// it as it reads the press) and nothing raises it: the window is raised as the press is read,
/// ahead of the focus Qt then sets, in the same batch of requests.
class RaiseOnClick final : public QObject, public QAbstractNativeEventFilter {
public:
    static void follow() {
        // Parented to the application, it goes with it; a later application gets one of its own.
        static QPointer<RaiseOnClick> made;
        if (!made) {
            made = new RaiseOnClick();
        }
    }

    ~RaiseOnClick() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_BUTTON_PRESS) {
            return false;
        }
        const auto* press = static_cast<const xcb_button_press_event_t*>(message);
        // Buttons 4 to 7 are a wheel's steps, which focus nothing.
        constexpr xcb_button_t firstWheelButton = 4;
        constexpr xcb_button_t lastWheelButton = 7;
        xcb_connection_t* c = xcbcalls::connection();
        if (c == nullptr || (press->detail >= firstWheelButton && press->detail <= lastWheelButton) ||
            windowManagerRuns(c)) {
            return false;
        }
        const xcb_window_t clicked = topLevelOf(c, press->event);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const auto id = top->isVisible() ? windowOf(*top) : std::nullopt;
            if (id && *id == clicked && takesKeyboardOnClick(*top)) {
                raiseToTop(c, *top);
                break;
            }
        }
        return false;
    }

private:
    RaiseOnClick() : QObject(qApp) { QCoreApplication::instance()->installNativeEventFilter(this); }

    /// A window Qt gives the keyboard to when it is clicked: not a menu, a tooltip or the small
    /// window, which takes none.
    static bool takesKeyboardOnClick(const QWidget& window) {
        const Qt::WindowType type = window.windowType();
        return type != Qt::Popup && type != Qt::ToolTip &&
               !window.windowFlags().testAnyFlags(Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    }
};

/// The program's windows in the order the person last worked in them, the most recent last.
class WindowsInUse final : public QObject {
public:
    static WindowsInUse& instance() {
        // Parented to the application, it goes with it; a later application gets one of its own.
        static QPointer<WindowsInUse> made;
        if (!made) {
            made = new WindowsInUse();
        }
        return *made;
    }

    void used(QWidget& window) {
        if (!isOrdinary(window)) {
            return;
        }
        std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
        order_.emplace_back(&window);
    }

    /// `window` came beneath `inFront` without the keyboard: it is the one used before it, and the
    /// one the keyboard goes back to when `inFront` closes.
    void usedBeneath(QWidget& window, const QWidget& inFront) {
        if (!isOrdinary(window)) {
            return;
        }
        std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
        const auto at = std::find_if(order_.begin(), order_.end(),
                                     [&](const QPointer<QWidget>& w) { return w.data() == &inFront; });
        order_.emplace(at, &window);
    }

    /// The most recent window still shown; `shownNow` also leaves out the minimised ones.
    QWidget* last(bool shownNow) const {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            QWidget* window = it->data();
            if (window != nullptr && window->isVisible() && !(shownNow && window->isMinimized())) {
                return window;
            }
        }
        return nullptr;
    }

private:
    WindowsInUse() : QObject(qApp) {
        if (QWindow* focus = QGuiApplication::focusWindow()) {
            focusMoved(focus);
        }
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                         [this](QWindow* focus) { focusMoved(focus); });
        look_.setSingleShot(true);
        look_.setInterval(keyboardLookMilliseconds);
        QObject::connect(&look_, &QTimer::timeout, this, [this] { keyboardWentNowhere(); });
        qApp->installEventFilter(this);
    }

    void focusMoved(QWindow* focus) {
        if (focus == nullptr) {
            look_.start();
            return;
        }
        look_.stop();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == focus) {
                used(*top);
                return;
            }
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow() ||
            (event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous()) {
            return false;
        }
        auto& window = *static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            // Shown again, however: no longer a window the person closed.
            window.setProperty(returnsWithProgramProperty, QVariant());
            opens(window);
            return false;
        }
        // A window that had the keyboard closing tells Qt nothing of where the focus went: look.
        look_.start();
        closes(window);
        return false;
    }

    /// A dialog opens: it notes who has the keyboard now, to give it back when it closes.
    void opens(QWidget& window) {
        if (!returnsKeyboard(window)) {
            return;
        }
        std::erase_if(standing_, [&](const Standing& s) { return s.over.isNull() || s.over.data() == &window; });
        Standing standing{&window, windowInUse(), std::nullopt};
        if (standing.fromOwn == &window) {
            standing.fromOwn = nullptr;
        }
        if (standing.fromOwn == nullptr) {
            standing.fromOther = anotherProgramsFocus();
        }
        if (standing.fromOwn == nullptr && !standing.fromOther) {
            // Opened by a way back to the program (a second start, the menu) while nobody had the
            // keyboard yet: the window the person last worked in is the one it stands over.
            QWidget* last = this->last(true);
            standing.fromOwn = last != &window ? last : nullptr;
        }
        standing_.push_back(std::move(standing));
    }

    /// A dialog that had the keyboard closes: the window that had it before it opened takes it back,
    /// at the top, whichever window the window manager (or nobody, without one) chose.
    void closes(QWidget& window) {
        const auto at = std::find_if(standing_.begin(), standing_.end(),
                                     [&](const Standing& s) { return s.over.data() == &window; });
        if (at == standing_.end()) {
            return;
        }
        const Standing standing = *at;
        standing_.erase(at);
        const QWindow* handle = window.windowHandle();
        const bool hadKeyboard = (handle != nullptr && QGuiApplication::focusWindow() == handle) ||
                                 QApplication::activeWindow() == &window;
        if (!hadKeyboard) {
            return;
        }
        if (standing.fromOwn) {
            // The window used last: the one it stood over, or one that came beneath it since (a
            // computer's stage that came forward while the settings showed).
            QWidget* own = last(true);
            if (own != nullptr && own != &window) {
                own->raise();
                askForKeyboard(*own);
                return;
            }
        }
        if (standing.fromOther) {
            giveKeyboardTo(*standing.fromOther);
        }
    }

    void keyboardWentNowhere() {
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus != nullptr && focus->isVisible()) {
            return;
        }
        // With a window manager the focus is its to give; without one nobody gives it, and a window
        // of another program that took it keeps it.
        xcb_connection_t* c = xcbcalls::connection();
        if (c == nullptr || windowManagerRuns(c) || !focusIsNowhere(c)) {
            return;
        }
        if (QWidget* window = last(true)) {
            askForKeyboard(*window);
        }
    }

public:
    /// The window the person worked in when the program hid: it comes in front again when the
    /// program comes back, whichever window the desktop brought back first.
    QPointer<QWidget> hiddenFrom;
    /// Another program's window that had the keyboard before the program took it.
    std::optional<xcb_window_t> lentBy;

private:
    /// A dialog that stands over the window that had the keyboard when it opened: the program's
    /// own, or another program's.
    struct Standing {
        QPointer<QWidget> over;
        QPointer<QWidget> fromOwn;
        std::optional<xcb_window_t> fromOther;
    };

    std::vector<QPointer<QWidget>> order_;
    std::vector<Standing> standing_;
    QTimer look_;
};

/// Which of the program's windows the X server gives the keyboard to, read again on the turn after
/// each change of the focus to or from one of them (X tells a window only of its own focus
/// changes, which is all the program needs: one that did not change had no keyboard before and
/// has none now). Qt's own idea of the active window can lag behind the X focus, and lead it.
class XFocusWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    static XFocusWatch& instance() {
        // Parented to the application, it goes with it; a later application gets one of its own.
        static QPointer<XFocusWatch> made;
        if (!made) {
            made = new XFocusWatch();
        }
        return *made;
    }

    ~XFocusWatch() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    QWidget* holder() {
        if (!read_) {
            reread();
        }
        return holder_.data();
    }

    void follow(QObject& context, std::function<void()> changed) {
        std::erase_if(followers_, [](const Follower& f) { return f.context.isNull(); });
        followers_.push_back({QPointer<QObject>(&context), std::move(changed)});
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        const auto kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
        if ((kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                const QWidget* before = holder_.data();
                reread();
                if (holder_.data() != before) {
                    const auto followers = followers_;
                    for (const auto& follower : followers) {
                        if (!follower.context.isNull() && follower.changed) {
                            follower.changed();
                        }
                    }
                }
            });
        }
        return false;
    }

private:
    XFocusWatch() : QObject(qApp) { QCoreApplication::instance()->installNativeEventFilter(this); }

    void reread() {
        read_ = true;
        holder_ = nullptr;
        xcb_connection_t* c = xcbcalls::connection();
        const auto focus = c != nullptr ? xcbwindows::focusedWindow(c) : std::nullopt;
        if (focus) {
            holder_ = widgetOf(topLevelOf(c, *focus));
        }
    }

    struct Follower {
        QPointer<QObject> context;
        std::function<void()> changed;
    };
    std::vector<Follower> followers_;
    QPointer<QWidget> holder_;
    bool read_ = false;
    bool pending_ = false;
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

} // namespace

void askForKeyboard(QWidget& window) {
    // Qt itself refuses to activate such a window, with a warning each time it is asked.
    if (window.window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return;
    }
    if (xcb_connection_t* c = xcbcalls::connection(); c != nullptr && !windowManagerRuns(c)) {
        // Nobody raises the window that takes the keyboard: raised in the same batch of requests
        // as the focus that follows, so that no moment shows it with the keyboard beneath another.
        raiseToTop(c, *window.window());
    }
    // QWindow::requestActivate underneath.
    window.activateWindow();
}

void bringForward(QWidget& window) {
    window.setProperty(returnsWithProgramProperty, false);
    unminimise(window);
    window.show();
    window.raise();
    askForKeyboard(window);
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

std::optional<std::uint32_t> anotherProgramsWindowInUse() {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return std::nullopt;
    }
    if (windowManagerRuns(c)) {
        const auto active = windowProperty(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"));
        if (!active || *active == XCB_NONE || xcbwindows::isOurs(*active) || xcbwindows::isDesktopPart(c, *active)) {
            return std::nullopt;
        }
        return *active;
    }
    const auto focus = xcbwindows::focusedWindow(c);
    if (!focus) {
        return std::nullopt;
    }
    const xcb_window_t top = topLevelOf(c, *focus);
    if (xcbwindows::isOurs(top) || xcbwindows::isOurs(*focus)) {
        return std::nullopt;
    }
    return top;
}

namespace {

/// WM_HINTS as the ICCCM lays it out: flags, input, initial state, icon pixmap, icon window, icon x
/// and y, icon mask, window group.
constexpr std::size_t hintFields = 9;
constexpr std::uint32_t inputHint = 1;
constexpr std::uint32_t urgencyHint = 1U << 8;

/// Changes one flag of `window`'s WM_HINTS (the input flag sets the input field, where the window
/// manager reads whether it may give the window the keyboard). Qt writes the rest, which stays.
void changeHint(xcb_connection_t* c, xcb_window_t window, std::uint32_t flag, bool on) {
    std::uint32_t hints[hintFields] = {};
    const auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hintFields);
    std::unique_ptr<xcb_get_property_reply_t, xcbcalls::FreeReply> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (reply && reply->format == 32) {
        const auto stored = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
        std::memcpy(hints, xcb_get_property_value(reply.get()), std::min(hintFields, stored) * 4);
    }
    if (flag == inputHint) {
        if ((hints[0] & inputHint) != 0 && (hints[1] != 0) == on) {
            return;
        }
        hints[0] |= inputHint;
        hints[1] = on ? 1 : 0;
    } else {
        if (((hints[0] & flag) != 0) == on) {
            return;
        }
        hints[0] = on ? hints[0] | flag : hints[0] & ~flag;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hintFields, hints);
}

/// Asks for attention for `window`, or stops asking: its _NET_WM_STATE_DEMANDS_ATTENTION (through
/// the window manager, as the EWMH has a client change its state) and its urgency hint.
void demandAttention(xcb_connection_t* c, xcb_window_t window, bool demands) {
    constexpr std::uint32_t remove = 0;
    constexpr std::uint32_t add = 1;
    constexpr std::uint32_t fromApplication = 1;
    xcbwindows::askWindowManager(c, window, xcbcalls::atom(c, "_NET_WM_STATE"), demands ? add : remove,
                                 xcbcalls::atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"), XCB_NONE, fromApplication);
    changeHint(c, window, urgencyHint, demands);
    xcb_flush(c);
}

/// Whether `window` has the keyboard, as Qt or the X server tells it.
bool hasKeyboard(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle != nullptr && QGuiApplication::focusWindow() == handle) {
        return true;
    }
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = windowOf(window);
    const auto focus = c != nullptr ? xcbwindows::focusedWindow(c) : std::nullopt;
    return id && focus && (*focus == *id || topLevelOf(c, *focus) == topLevelOf(c, *id));
}

/// Marks a window that asks for attention now.
constexpr const char* asksAttentionProperty = "ovAsksAttention";
/// The name of the object that ends a window's call for attention.
constexpr const char* attentionEndName = "ovAttentionEnd";

/// Stops a window's call for attention once it takes the keyboard.
class AttentionEnd final : public QObject {
public:
    explicit AttentionEnd(QWidget& window) : QObject(&window) {
        setObjectName(QString::fromLatin1(attentionEndName));
        window.setProperty(asksAttentionProperty, true);
        window.installEventFilter(this);
    }

    /// Asks no more.
    void stop(QWidget& window) {
        window.removeEventFilter(this);
        window.setProperty(asksAttentionProperty, QVariant());
        xcb_connection_t* c = xcbcalls::connection();
        if (const auto id = windowOf(window); c != nullptr && id) {
            demandAttention(c, *id, false);
        }
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            stop(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

/// `window`, which the window manager did not give the keyboard, lies beneath the window that has
/// it: put back there when the manager (or anyone) raised it over that window.
void keepBeneathTheKeyboard(QWidget& window) {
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

} // namespace

void setTakesKeyboard(QWidget& window, bool takes) {
    xcb_connection_t* c = xcbcalls::connection();
    if (const auto id = windowOf(window); c != nullptr && id) {
        changeHint(c, *id, inputHint, takes);
        xcb_flush(c);
    }
}

void askForAttention(QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = windowOf(window);
    if (c == nullptr || !id || asksForAttention(window) || hasKeyboard(window)) {
        return;
    }
    new AttentionEnd(window);
    demandAttention(c, *id, true);
}

void stopAskingForAttention(QWidget& window) {
    // Found by its name: the class has no meta-object of its own for a cast to tell it apart.
    if (auto* end = window.findChild<QObject*>(QString::fromLatin1(attentionEndName), Qt::FindDirectChildrenOnly)) {
        static_cast<AttentionEnd*>(end)->stop(window);
    }
}

bool asksForAttention(const QWidget& window) { return window.property(asksAttentionProperty).toBool(); }

void inviteForward(QWidget& window, std::function<void(bool tookKeyboard)> answered) {
    xcb_connection_t* c = xcbcalls::connection();
    window.setProperty(returnsWithProgramProperty, false);
    unminimise(window);
    window.show();
    const auto id = windowOf(window);
    if (c == nullptr || !id) {
        window.raise();
        askForKeyboard(window);
        if (answered) {
            answered(true);
        }
        return;
    }
    if (!windowManagerRuns(c)) {
        // Nobody refuses: raised and focused in one batch of requests, so that no moment shows it
        // on top without the keyboard.
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, *id, XCB_CURRENT_TIME);
        xcb_flush(c);
        if (answered) {
            answered(true);
        }
        return;
    }
    // A window that came beneath another without the keyboard may have said it takes none (its
    // input hint): a manager that raises it on request would then leave the keyboard where it is.
    // An application's request, dated now: a window manager that keeps windows from taking the
    // focus from the person's compares this time with the person's last click or key.
    setTakesKeyboard(window, true);
    constexpr std::uint32_t fromApplication = 1;
    const auto active = windowProperty(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"));
    xcbwindows::askWindowManager(c, *id, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"), fromApplication,
                                 xcbwindows::serverTimeNow().value_or(XCB_CURRENT_TIME), active.value_or(XCB_NONE));
    xcb_flush(c);
    // The answer is read every few milliseconds until it comes, or for as long as a manager takes.
    auto* look = new QTimer(&window);
    look->setInterval(answerLookMilliseconds);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(look, &QTimer::timeout, &window,
                     [look, started, target = QPointer<QWidget>(&window), answered = std::move(answered)] {
                         if (!target) {
                             return;
                         }
                         const bool took = hasKeyboard(*target);
                         const bool late = std::chrono::steady_clock::now() - started >=
                                           std::chrono::milliseconds(activationAnswerMilliseconds);
                         if (!took && !late && target->isVisible()) {
                             return;
                         }
                         look->stop();
                         look->deleteLater();
                         if (!took) {
                             keepBeneathTheKeyboard(*target);
                             askForAttention(*target);
                         }
                         if (answered) {
                             answered(took);
                         }
                     });
    look->start();
}

bool hasXFocus(const QWidget& window) {
    if (qApp == nullptr || xcbcalls::connection() == nullptr) {
        return window.isActiveWindow();
    }
    return XFocusWatch::instance().holder() == &window;
}

void followXFocus(QObject& context, std::function<void()> changed) {
    if (qApp != nullptr && xcbcalls::connection() != nullptr) {
        XFocusWatch::instance().follow(context, std::move(changed));
    }
}

void passKeyboardOn(QWidget* going) {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr || qApp == nullptr) {
        return;
    }
    const auto goingId = going != nullptr && going->isVisible() ? windowOf(*going) : std::nullopt;
    if (windowManagerRuns(c)) {
        if (const auto top = xcbwindows::topManagedWindow(c, goingId.value_or(XCB_NONE))) {
            // From a pager-like tool: honoured as asked.
            constexpr std::uint32_t fromPager = 2;
            xcbwindows::askWindowManager(c, *top, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"), fromPager, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        return;
    }
    // Without a window manager: the top-most window a program maps, not one it lies beneath.
    xcb_grab_server(c);
    if (goingId) {
        xcb_unmap_window(c, *goingId);
    }
    const auto order = xcbwindows::stackingOrder(c);
    const auto lentBy = WindowsInUse::instance().lentBy;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *it), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect != 0 ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        if (QWidget* ours = widgetOf(*it); ours != nullptr && ours != going && isOrdinary(*ours)) {
            if (const auto id = windowOf(*ours)) {
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, *id, XCB_CURRENT_TIME);
            }
        } else if (lentBy && topLevelOf(c, *lentBy) == *it) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, *lentBy, XCB_CURRENT_TIME);
        }
        break;
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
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

namespace {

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

QWidget* windowInUse() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || !active->isVisible() || active->isMinimized() || active->windowType() == Qt::Popup ||
        active->windowType() == Qt::ToolTip) {
        return nullptr;
    }
    return active;
}

void returnKeyboardTo(QWidget* window) {
    if (window != nullptr && window->isVisible()) {
        askForKeyboard(*window->window());
    }
}

void returnKeyboardOnClose(QWidget& window) {
    followWindowsInUse();
    window.setProperty(returnsKeyboardProperty, true);
}

void rememberAnotherProgramsKeyboard() {
    // Asked of the X server, not of Qt: without a window manager Qt may still take its own window
    // for the active one a moment after another program took the keyboard.
    if (qApp == nullptr) {
        return;
    }
    if (const auto other = anotherProgramsFocus()) {
        WindowsInUse::instance().lentBy = *other;
    }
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

void followWindowsInUse() {
    if (qApp != nullptr) {
        WindowsInUse::instance();
        if (xcbcalls::connection() != nullptr) {
            RaiseOnClick::follow();
        }
        keepWindowsArranged();
    }
}

QWidget* windowLastUsed() { return qApp != nullptr ? WindowsInUse::instance().last(false) : nullptr; }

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
