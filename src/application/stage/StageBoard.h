#pragma once

#include "application/services/StateBroadcast.h"
#include "application/stage/StageBoardState.h"
#include "core/concurrency/LockedValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace ov {

/// The display's one shared record of what its stage shows. Display sessions report their status
/// here; the registry, the desktop-control hub, computer wake and the stage facade write the
/// display-wide facts beside them. One instance, shared by reference for the life of the process.
///
/// Promises: writes from any thread, task or actor are applied one at a time under the board's lock
/// (`update`), and each write republishes the whole state and the values derived from it, in a
/// fixed order, before the lock is released, so readers never see a half-applied write. A
/// broadcast sends only values that differ from its last one, so a write that changes nothing a
/// reader follows wakes no reader. The board's lock is always taken before any broadcast's.
class StageBoard {
public:
    StageBoard();
    StageBoard(const StageBoard&) = delete;
    StageBoard& operator=(const StageBoard&) = delete;

    /// Runs `change` on the state under the board's lock, then republishes. `change` must not call
    /// back into the board.
    void update(const std::function<void(StageBoardState&)>& change);

    void report(const DisplaySessionStatus& status);
    void remove(InstallationID computer);
    void rememberComputer(const RememberedPeer& computer);
    /// The overlay setting for every computer; forgets every per-computer choice.
    void setShowsStatistics(bool shows);
    /// One computer's own overlay choice.
    void setShowsStatistics(bool shows, InstallationID computer);

    StateBroadcast<StageBoardState> states;
    StateBroadcast<OnboardingWaitingProgress> waiting;
    StateBroadcast<RunningSessionsOverview> overview;
    StateBroadcast<ComputerPresence> computerPresence;
    StateBroadcast<MobileStatusBoard> mobileStatuses;
    StateBroadcast<std::int64_t> firstFramesShown;
    StateBroadcast<std::int64_t> connectsShown;
    StateBroadcast<std::int64_t> handOverWaitsShown;
    /// Published directly by the registry, never by an update.
    StateBroadcast<std::optional<RemotePictureFigures>> remotePicture;
    StateBroadcast<std::map<InstallationID, StagePlacement>> placements;

private:
    LockedValue<StageBoardState> contents_;
};

} // namespace ov
