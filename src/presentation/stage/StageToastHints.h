#pragma once

#include "application/stage/StageSnapshot.h"
#include "application/stage/StageToastLedger.h"
#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseWindowFacts.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ov::presentation {

/// The facts under a computer's "connected" toast, captured once when that toast first became
/// showable, so the hint does not change while the toast stays up. In the separate layout with
/// other computers showing a picture, the facts wait until the computer's window has settled in
/// full screen: until then the toast stays hidden.
struct StageToastHints {
    struct Fixed {
        std::int64_t sequence = 0;
        std::vector<std::string> otherNames;
        KeyboardMouseStatus keyboardMouse = KeyboardMouseStatus::unavailable;
        bool canCloseApp = false;
        /// This machine's keyboard and mouse were switched to it (the switch shortcut) when the
        /// toast showed: a click on the picture gives them to the computer.
        bool isKeyboardMouseKeptHere = false;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };

    std::map<InstallationID, Fixed> fixed;

    /// Captures the facts of every connected toast whose sequence has none yet, with whether the
    /// keyboard and mouse are kept on this machine now. Entries are never removed; a stale one is
    /// ignored because its sequence no longer matches.
    void fix(const StageSnapshot& snapshot, const StageToastLedger& toasts,
             const std::set<InstallationID>& inFullScreen, bool isKeyboardMouseKeptHere = false);

    friend bool operator==(const StageToastHints&, const StageToastHints&) = default;
};

/// The windows in use that another computer's new window came behind, in the separate layout,
/// by the computer they show: each tells of the arrival with its joined notice (which the
/// separate layout otherwise leaves out, each computer having its own window) and says where the
/// new window is. Held for the toast of that sequence alone.
struct StageArrivalsBehind {
    struct Told {
        std::int64_t sequence = 0;
        /// A window manager minimises windows here: the notice names the way.
        bool canMinimise = false;
        friend bool operator==(const Told&, const Told&) = default;
    };
    std::map<InstallationID, Told> told;
    friend bool operator==(const StageArrivalsBehind&, const StageArrivalsBehind&) = default;
};

} // namespace ov::presentation
