/*
 * Translates gestures into Control and arrow key events, guided by state gathered from the events
 * the display sends. noteSent must see those events in order, because the held Control keys and
 * the Mission Control flag decide what forward produces. The flag is a guess from passing input,
 * not read from the desktop.
 */
#include "computer/core/input/DesktopGestureForwarder.h"

#include <type_traits>

namespace ov {
namespace {

constexpr std::uint16_t leftControlUsage = 0xE0;
constexpr std::uint16_t rightControlUsage = 0xE4;

KeyUsage arrowFor(DesktopGestureAction action) noexcept {
    switch (action) {
    case DesktopGestureAction::missionControl:
        return KeyUsage(0x52);
    case DesktopGestureAction::appWindows:
        return KeyUsage(0x51);
    case DesktopGestureAction::spaceLeft:
        return KeyUsage(0x50);
    case DesktopGestureAction::spaceRight:
        break;
    }
    return KeyUsage(0x4F);
}

} // namespace

void DesktopGestureForwarder::noteSent(const DesktopInputEvent& event) noexcept {
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // A click or key press is taken to dismiss Mission Control; event types not named here
            // change nothing.
            if constexpr (std::is_same_v<C, DesktopInputEvent::ButtonDown>) {
                isMissionControlOpen_ = false;
            } else if constexpr (std::is_same_v<C, DesktopInputEvent::KeyDown>) {
                isMissionControlOpen_ = false;
                holdsLeftControl_ = holdsLeftControl_ || c.key.rawValue == leftControlUsage;
                holdsRightControl_ = holdsRightControl_ || c.key.rawValue == rightControlUsage;
            } else if constexpr (std::is_same_v<C, DesktopInputEvent::KeyUp>) {
                holdsLeftControl_ = holdsLeftControl_ && c.key.rawValue != leftControlUsage;
                holdsRightControl_ = holdsRightControl_ && c.key.rawValue != rightControlUsage;
            }
        },
        event.value());
}

// The returned keys should not go through noteSent, as their key presses would clear the flag set
// here.
DesktopGestureForwarder::Forwarded DesktopGestureForwarder::forward(DesktopGestureAction action) {
    if (action == DesktopGestureAction::appWindows && isMissionControlOpen_) {
        // The replaced action is also the one reported back, and the toggle below then marks
        // Mission Control closed.
        action = DesktopGestureAction::missionControl; // closes Mission Control
    }
    if (action == DesktopGestureAction::missionControl) {
        isMissionControlOpen_ = !isMissionControlOpen_;
    }
    const KeyUsage arrow = arrowFor(action);
    Forwarded forwarded{{}, action};
    // With Control already held, just the arrow is sent, two events instead of four, so no release
    // is sent for a key the user is still holding.
    const bool wrap = !holdsControl();
    forwarded.keys.reserve(wrap ? 4 : 2);
    if (wrap) {
        forwarded.keys.emplace_back(DesktopInputEvent::KeyDown{KeyUsage(leftControlUsage), KeyModifiers::control});
    }
    forwarded.keys.emplace_back(DesktopInputEvent::KeyDown{arrow, KeyModifiers::control});
    forwarded.keys.emplace_back(DesktopInputEvent::KeyUp{arrow, KeyModifiers::control});
    if (wrap) {
        // Control is up by this event, so it carries no modifiers.
        forwarded.keys.emplace_back(DesktopInputEvent::KeyUp{KeyUsage(leftControlUsage), KeyModifiers()});
    }
    return forwarded;
}

void DesktopGestureForwarder::reset() noexcept { *this = DesktopGestureForwarder(); }

} // namespace ov
