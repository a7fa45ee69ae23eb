#pragma once

#include "core/analytics/DeviceOutcomes.h"
#include "core/common/EnumTokens.h"
#include "core/input/DesktopInputEvent.h"

#include <array>
#include <string_view>
#include <vector>

namespace ov {

/// Turns a display's desktop gesture into the keyboard shortcut the computer's desktop
/// understands (Control and an arrow key), remembering whether Mission Control is open and which
/// Control keys the display's user already holds, so that a held Control is not pressed again.
class DesktopGestureForwarder {
public:
    struct Forwarded {
        std::vector<DesktopInputEvent> keys;
        /// The action actually performed.
        DesktopGestureAction action = DesktopGestureAction::missionControl;

        friend bool operator==(const Forwarded&, const Forwarded&) = default;
    };

    /// Every event from the display that is posted on the computer's desktop.
    void noteSent(const DesktopInputEvent& event) noexcept;
    Forwarded forward(DesktopGestureAction action);
    void reset() noexcept;

    bool isMissionControlOpen() const noexcept { return isMissionControlOpen_; }
    bool holdsControl() const noexcept { return holdsLeftControl_ || holdsRightControl_; }

    friend bool operator==(const DesktopGestureForwarder&, const DesktopGestureForwarder&) = default;

private:
    bool isMissionControlOpen_ = false;
    bool holdsLeftControl_ = false;
    bool holdsRightControl_ = false;
};

} // namespace ov
