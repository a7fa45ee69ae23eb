#pragma once

// What the files of `WindowFront` share and nobody else uses: the helpers that focus and
// activation, stacking and the window hints all call. Main thread only.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

class QWidget;

namespace ov::ui::windowfront {

/// Marks a window the person closed that comes back with the program's hidden windows.
inline constexpr const char* returnsWithProgramProperty = "ovReturnsWithProgram";

/// A window a person works in: an ordinary window or a dialog, not a menu, tooltip or splash.
bool isOrdinary(const QWidget& window);

/// The program's top-level window whose frame (or itself, without a window manager) is `top`, a
/// child of the root; none when it is another program's.
QWidget* widgetOf(xcb_window_t top);

/// Whether `window` has the keyboard, as Qt or the X server tells it.
bool hasKeyboard(const QWidget& window);

/// `window`, which the window manager did not give the keyboard, lies beneath the window that has
/// it: put back there when the manager (or anyone) raised it over that window.
void keepBeneathTheKeyboard(QWidget& window);

/// The head of an XInput 2 device event as the protocol lays it out: the generic event's head,
/// then the device, the time, the detail (a key or button), the root and the event window, all
/// within the first 32 bytes, ahead of the sequence number xcb adds behind them.
struct DeviceEventHead {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t device;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t window;

    static constexpr std::uint16_t keyPress = 2;
    static constexpr std::uint16_t buttonPress = 4;
    static constexpr std::uint16_t motion = 6;

    static DeviceEventHead of(const xcb_generic_event_t& event) {
        DeviceEventHead head{};
        std::memcpy(&head, &event, sizeof head);
        return head;
    }
};
static_assert(sizeof(DeviceEventHead) <= 32);

} // namespace ov::ui::windowfront
