// Who has the keyboard: asking for it, inviting a window forward with it, following the X focus,
// handing it on when a window gives it up and back when a dialog closes. The window with the
// keyboard is the one on top: without a window manager the program raises a window in the same
// batch of requests that gives it the keyboard. Stacking lives in WindowFrontStacking.cpp, the
// window hints in WindowFrontHints.cpp, the record of windows in use in WindowsInUse.
#include "ui/kit/WindowFront.h"

#include "ui/kit/WindowFrontParts.h"
#include "ui/kit/WindowLayers.h"
#include "ui/kit/WindowsInUse.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::ui {

using windowfront::hasKeyboard;
using windowfront::isOrdinary;
using windowfront::keepBeneathTheKeyboard;
using windowfront::returnsWithProgramProperty;
using windowfront::widgetOf;
using windowfront::WindowsInUse;

namespace {

using xcbwindows::topLevelOf;
using xcbwindows::windowManagerRuns;
using xcbwindows::windowOf;
using xcbwindows::windowProperty;

/// How long after the focus went nowhere the program looks whether anyone took it (X names the
/// new focus a moment after the window that had it went).
constexpr int keyboardLookMilliseconds = 150;

/// How often the program looks whether the window manager gave a window it asked for the keyboard.
constexpr int answerLookMilliseconds = 20;

/// Whether the X focus is on no window at all (none, the pointer's root, or the root itself).
bool focusIsNowhere(xcb_connection_t* c) { return !xcbwindows::focusedWindow(c); }

/// Marks a window that gives the keyboard back when it closes, as a dialog does.
constexpr const char* returnsKeyboardProperty = "ovReturnsKeyboardOnClose";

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
        xcb_connection_t* c = xcbcalls::connection();
        const auto pressed = c != nullptr ? pressedWindow(c, *event) : std::nullopt;
        if (!pressed || windowManagerRuns(c)) {
            return false;
        }
        const xcb_window_t clicked = topLevelOf(c, *pressed);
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

    /// The window a button other than a wheel's went down in: from the core protocol's press, or
    /// from the XInput 2 press Qt reads the pointer by where the server has that extension.
    std::optional<xcb_window_t> pressedWindow(xcb_connection_t* c, const xcb_generic_event_t& event) {
        // Buttons 4 to 7 are a wheel's steps, which focus nothing.
        const auto isWheel = [](std::uint32_t button) { return button >= 4 && button <= 7; };
        const auto kind = event.response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS) {
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
            return isWheel(press.detail) ? std::nullopt : std::optional<xcb_window_t>(press.event);
        }
        if (kind != XCB_GE_GENERIC) {
            return std::nullopt;
        }
        const auto head = windowfront::DeviceEventHead::of(event);
        if (head.eventType != windowfront::DeviceEventHead::buttonPress || head.extension != inputExtension(c) || isWheel(head.detail)) {
            return std::nullopt;
        }
        return head.window;
    }

    /// The XInput extension's major opcode, asked of the server once; 0 where it has none.
    std::uint8_t inputExtension(xcb_connection_t* c) {
        if (!inputExtension_) {
            constexpr std::string_view name = "XInputExtension";
            std::unique_ptr<xcb_query_extension_reply_t, xcbcalls::FreeReply> reply(xcb_query_extension_reply(
                c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
            inputExtension_ = reply && reply->present != 0 ? reply->major_opcode : 0;
        }
        return *inputExtension_;
    }

    std::optional<std::uint8_t> inputExtension_;

    /// A window Qt gives the keyboard to when it is clicked: not a menu, a tooltip or the small
    /// window, which takes none.
    static bool takesKeyboardOnClick(const QWidget& window) {
        const Qt::WindowType type = window.windowType();
        return type != Qt::Popup && type != Qt::ToolTip &&
               !window.windowFlags().testAnyFlags(Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    }
};

/// Follows the keyboard for the record of windows in use: the window that takes it is the one used
/// last; a dialog that had it gives it back as it closes; without a window manager a keyboard left
/// nowhere goes to the window used last.
class KeyboardWatch final : public QObject {
public:
    explicit KeyboardWatch(WindowsInUse& record) : QObject(&record), record_(record) {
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
                record_.used(*top);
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
            QWidget* last = record_.last(true);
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
            QWidget* own = record_.last(true);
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
        if (QWidget* window = record_.last(true)) {
            askForKeyboard(*window);
        }
    }

private:
    /// A dialog that stands over the window that had the keyboard when it opened: the program's
    /// own, or another program's.
    struct Standing {
        QPointer<QWidget> over;
        QPointer<QWidget> fromOwn;
        std::optional<xcb_window_t> fromOther;
    };

    WindowsInUse& record_;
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

} // namespace

namespace windowfront {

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

void followKeyboard(WindowsInUse& record) { new KeyboardWatch(record); }

} // namespace windowfront

void askForKeyboard(QWidget& window) {
    // Qt itself refuses to activate such a window, with a warning each time it is asked.
    if (window.window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return;
    }
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = c != nullptr && window.window()->isVisible() ? windowOf(*window.window()) : std::nullopt;
    if (id && !windowManagerRuns(c)) {
        // Nobody raises the window that takes the keyboard: raised in the same batch of requests
        // as its focus, so that no moment shows it with the keyboard beneath another. The focus is
        // set as of now: Qt dates its own request with the last event the program saw, which the
        // X server refuses when another program took the keyboard since.
        raiseToTop(c, *window.window());
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, *id, XCB_CURRENT_TIME);
        xcb_flush(c);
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
    QObject::connect(look, &QTimer::timeout, &window,
                     [look, started = std::chrono::steady_clock::now(), insisted = false,
                      target = QPointer<QWidget>(&window), answered = std::move(answered)]() mutable {
                         if (!target) {
                             return;
                         }
                         const bool took = hasKeyboard(*target);
                         const bool late = std::chrono::steady_clock::now() - started >=
                                           std::chrono::milliseconds(activationAnswerMilliseconds);
                         if (!took && !late && target->isVisible()) {
                             return;
                         }
                         if (!took && target->isVisible() && !insisted && windowInUse() == nullptr &&
                             !anotherProgramsWindowInUse()) {
                             // Nobody's window has the keyboard (the manager's own holds it, or
                             // none): a stage on top takes it, as a pager's request that managers
                             // honour, and the answer is awaited once more.
                             insisted = true;
                             started = std::chrono::steady_clock::now();
                             if (xcb_connection_t* c = xcbcalls::connection(); c != nullptr) {
                                 if (const auto id = windowOf(*target)) {
                                     constexpr std::uint32_t fromPager = 2;
                                     xcbwindows::askWindowManager(c, *id, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"),
                                                                  fromPager, XCB_CURRENT_TIME);
                                     xcb_flush(c);
                                 }
                             }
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
        // A manager may go on naming a window that is gone (one of the program's, closed as it
        // became the small window): nobody works in that.
        std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *active), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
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

} // namespace ov::ui
