#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"

#include <set>

namespace ov {

enum class SessionContext { person, loginWindow };

/// What the computer shows: this user's desktop, a secure screen (the login window or the lock
/// screen) or nothing of this user.
enum class InputScreen { desktop, secure, elsewhere };

/// What a screen change means for input: nothing, a switch between desktop and elsewhere, or a
/// move into or out of a secure screen.
enum class ScreenEdge { none, switched, lock };

InputScreen inputScreen(SessionContext context, bool isOnConsole, bool isScreenLocked) noexcept;

/// Decides which displays may post input on the computer. The desktop admits every display;
/// a secure screen only displays cleared for it, and only while its picture is shown on the
/// displays; elsewhere admits none. Clearances outlive screen changes, the live picture does not.
class SecureInputGate {
public:
    explicit SecureInputGate(InputScreen screen) noexcept : screen_(screen) {}

    bool admits(const InstallationID& display) const;
    ScreenEdge move(InputScreen to) noexcept;
    /// True when the secure picture has just stopped being live.
    bool securePictureChanged(bool isLive) noexcept;
    /// Grants or withdraws a display's clearance; true only when a clearance was withdrawn.
    bool clear(const InstallationID& display, bool forSecureScreens);

    InputScreen screen() const noexcept { return screen_; }
    bool isSecurePictureLive() const noexcept { return isSecurePictureLive_; }
    const std::set<InstallationID>& cleared() const noexcept { return cleared_; }

    friend bool operator==(const SecureInputGate&, const SecureInputGate&) = default;

private:
    InputScreen screen_;
    bool isSecurePictureLive_ = false;
    std::set<InstallationID> cleared_;
};

} // namespace ov
