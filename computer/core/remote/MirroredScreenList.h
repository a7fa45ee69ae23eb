#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"
#include "computer/core/arrangement/SystemDisplayID.h"
#include "core/session/RemoteScreenList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov {

/// Which of the computer's screens a remote viewer is offered, and which it shows first.
struct MirroredScreenList {
    MirroredScreenList() = delete;

    /// The screens of an arrangement (its displays in layout order), in viewing order: displays
    /// that are online, active or asleep and mirror no other; our own virtual display by the name
    /// given for it, or by the name of a screen that mirrors it, else left out; at most 16, the
    /// main screen always among them.
    static std::vector<RemoteScreen> screens(const std::vector<computer::ArrangedDisplay>& displays,
                                             const std::unordered_map<computer::SystemDisplayID, std::string>& displayNames);
    /// The remembered screen when listed, else the main screen, else the first.
    static std::optional<RemoteScreenList> start(const std::vector<RemoteScreen>& screens,
                                                 std::optional<std::uint32_t> remembered);
    /// The shown screen with its cause while listed, else the main (or first) screen as removed.
    static std::optional<RemoteScreenList> following(const std::vector<RemoteScreen>& screens, std::uint32_t shown,
                                                     RemoteScreenCause cause);
};

} // namespace ov
