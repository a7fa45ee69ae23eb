// The window hints through which the program speaks to the window manager about the keyboard
// and the person's attention: the input field of WM_HINTS (whether the manager may give a window
// the keyboard), the urgency hint and _NET_WM_STATE_DEMANDS_ATTENTION, until the window takes the
// keyboard.
#include "ui/kit/WindowFront.h"

#include "ui/kit/WindowFrontParts.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ov::ui {

namespace {

using xcbwindows::windowOf;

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
    if (c == nullptr || !id || asksForAttention(window) || windowfront::hasKeyboard(window)) {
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

} // namespace ov::ui
