#pragma once

#include "application/session/SessionStatus.h"
#include "core/peer/RememberedPeer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// One computer on the stage board: its latest status, the toast its window shows, and the session
/// lifetime whose arrival was already announced to the other windows.
struct StageComputer {
    DisplaySessionStatus status;
    std::optional<StageToast> toast;
    std::optional<std::int64_t> announcedLifetime;

    friend bool operator==(const StageComputer&, const StageComputer&) = default;
};

/// Status lines for a touch display: those of the waiting screen and those of each computer.
struct MobileStatusBoard {
    struct ComputerStatus {
        RememberedPeer computer;
        MobileStatus status;
        friend bool operator==(const ComputerStatus&, const ComputerStatus&) = default;
    };

    std::vector<MobileStatus> waiting;
    std::vector<ComputerStatus> computers;

    friend bool operator==(const MobileStatusBoard&, const MobileStatusBoard&) = default;
};

} // namespace ov
