// The record of the windows in use: one per application, kept in the order the person used them,
// with when the person last gave each their own input.
#include "ui/kit/WindowsInUse.h"

#include "ui/kit/WindowFront.h"
#include "ui/kit/WindowFrontParts.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace ov::ui::windowfront {

namespace {

/// Reads the person's keys, clicks and pointer motion as the X server delivers them to the
/// program's windows, before Qt or any filter of the program takes them (a computer that takes
/// the keyboard withholds its keys from the rest of the program): the core protocol's, and the
/// XInput 2 device events Qt reads the pointer by. A warp the program makes of the pointer is
/// reported as motion too, and the program warps it only to follow the person's own motion.
class PersonsInput final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit PersonsInput(WindowsInUse& record) : QObject(&record), record_(record) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PersonsInput() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        const auto& event = *static_cast<const xcb_generic_event_t*>(message);
        switch (event.response_type & 0x7f) {
        case XCB_KEY_PRESS:
            record_.touched(reinterpret_cast<const xcb_key_press_event_t&>(event).event, true);
            return false;
        case XCB_BUTTON_PRESS:
            record_.touched(reinterpret_cast<const xcb_button_press_event_t&>(event).event, false);
            return false;
        case XCB_MOTION_NOTIFY:
            record_.touched(reinterpret_cast<const xcb_motion_notify_event_t&>(event).event, false);
            return false;
        case XCB_GE_GENERIC:
            deviceEvent(event);
            return false;
        default:
            return false;
        }
    }

private:
    void deviceEvent(const xcb_generic_event_t& event) {
        const auto head = DeviceEventHead::of(event);
        if ((head.eventType != DeviceEventHead::keyPress && head.eventType != DeviceEventHead::buttonPress &&
             head.eventType != DeviceEventHead::motion) ||
            head.extension != inputExtension()) {
            return;
        }
        record_.touched(head.window, head.eventType == DeviceEventHead::keyPress);
    }

    /// The XInput extension's major opcode, asked of the server once; 0 where it has none.
    std::uint8_t inputExtension() {
        if (!inputExtension_) {
            xcb_connection_t* c = xcbcalls::connection();
            constexpr std::string_view name = "XInputExtension";
            std::unique_ptr<xcb_query_extension_reply_t, xcbcalls::FreeReply> reply(
                c == nullptr ? nullptr
                             : xcb_query_extension_reply(
                                   c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()),
                                   nullptr));
            inputExtension_ = reply && reply->present != 0 ? reply->major_opcode : 0;
        }
        return *inputExtension_;
    }

    WindowsInUse& record_;
    std::optional<std::uint8_t> inputExtension_;
};

} // namespace

bool isOrdinary(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

WindowsInUse& WindowsInUse::instance() {
    // Parented to the application, it goes with it; a later application gets one of its own.
    static QPointer<WindowsInUse> made;
    if (!made) {
        made = new WindowsInUse();
        followKeyboard(*made);
        if (xcbcalls::connection() != nullptr) {
            new PersonsInput(*made);
        }
    }
    return *made;
}

WindowsInUse::WindowsInUse() : QObject(qApp) {}

void WindowsInUse::touched(xcb_window_t at, bool typed) {
    const auto now = std::chrono::steady_clock::now();
    auto found = inputs_.find(at);
    if (found == inputs_.end()) {
        // Windows of menus and closed windows come and go: what no span still holds goes.
        std::erase_if(inputs_, [&](const auto& entry) {
            return now - entry.second.any > std::chrono::milliseconds(personsUseMilliseconds);
        });
        found = inputs_.emplace(at, Input{now, std::nullopt}).first;
    }
    found->second.any = now;
    if (typed) {
        found->second.typed = now;
    }
}

std::optional<std::chrono::steady_clock::time_point> WindowsInUse::lastInput(const QWidget& window, bool typed) const {
    xcb_connection_t* c = xcbcalls::connection();
    const auto id = window.isVisible() ? xcbwindows::windowOf(window) : std::nullopt;
    if (c == nullptr || !id) {
        return std::nullopt;
    }
    const xcb_window_t top = xcbwindows::topLevelOf(c, *id);
    std::optional<std::chrono::steady_clock::time_point> last;
    for (const auto& [at, input] : inputs_) {
        const auto when = typed ? input.typed : std::optional(input.any);
        if (when && (!last || *when > *last) && (at == *id || xcbwindows::topLevelOf(c, at) == top)) {
            last = when;
        }
    }
    return last;
}

bool WindowsInUse::isUsedByPerson(const QWidget& window) const {
    const auto last = lastInput(window, false);
    return last && std::chrono::steady_clock::now() - *last <= std::chrono::milliseconds(personsUseMilliseconds);
}

bool WindowsInUse::isTypedInto(const QWidget& window) const {
    const auto last = lastInput(window, true);
    return last && std::chrono::steady_clock::now() - *last <= std::chrono::milliseconds(typingMilliseconds);
}

void WindowsInUse::used(QWidget& window) {
    if (!isOrdinary(window)) {
        return;
    }
    std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
    order_.emplace_back(&window);
}

void WindowsInUse::usedBeneath(QWidget& window, const QWidget& inFront) {
    if (!isOrdinary(window)) {
        return;
    }
    std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
    const auto at = std::find_if(order_.begin(), order_.end(),
                                 [&](const QPointer<QWidget>& w) { return w.data() == &inFront; });
    order_.emplace(at, &window);
}

QWidget* WindowsInUse::last(bool shownNow) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        QWidget* window = it->data();
        if (window != nullptr && window->isVisible() && !(shownNow && window->isMinimized())) {
            return window;
        }
    }
    return nullptr;
}

} // namespace ov::ui::windowfront

namespace ov::ui {

bool isUsedByPerson(const QWidget& window) {
    if (qApp == nullptr) {
        return false;
    }
    if (xcbcalls::connection() == nullptr) {
        return window.isActiveWindow();
    }
    return windowfront::WindowsInUse::instance().isUsedByPerson(window);
}

bool isTypedInto(const QWidget& window) {
    if (qApp == nullptr || xcbcalls::connection() == nullptr) {
        return false;
    }
    return windowfront::WindowsInUse::instance().isTypedInto(window);
}

} // namespace ov::ui
