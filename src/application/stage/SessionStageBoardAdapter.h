#pragma once

#include "application/session/SessionNeighbours.h"
#include "application/stage/StageBoard.h"

namespace ov {

/// The stage board as a display session reaches it: the session's status becomes its board entry,
/// and the session reads what the other computers on the stage show. Usable from any session's
/// actor; the board must outlive it.
class SessionStageBoardAdapter final : public SessionStageBoard {
public:
    explicit SessionStageBoardAdapter(StageBoard& board) : board_(board) {}

    void publish(InstallationID computer, const DisplaySessionStatus& status) override;
    void rememberComputer(const RememberedPeer& peer) override { board_.rememberComputer(peer); }
    bool otherComputerHasSurface(InstallationID self) const override;
    bool otherComputerAwaitsFirstFrame(InstallationID self) const override;
    std::int64_t computersShowingPicture() const override;
    StagePlacement placement(InstallationID computer) const override;
    void requestPlacement(StagePlacement placement, InstallationID computer) override;
    void setShowsStatistics(bool shows, InstallationID computer) override { board_.setShowsStatistics(shows, computer); }

    /// The board entry of a session's status: the status itself, named by the session's computer.
    static DisplaySessionStatus boardStatus(InstallationID computer, const DisplaySessionStatus& status);

private:
    StageBoard& board_;
};

} // namespace ov
