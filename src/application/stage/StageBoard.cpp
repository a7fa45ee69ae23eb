#include "application/stage/StageBoard.h"

namespace ov {

namespace {
const StageBoardState freshState{};
} // namespace

StageBoard::StageBoard()
    : states(freshState),
      waiting(freshState.waitingProgress()),
      overview(freshState.runningOverview()),
      computerPresence(freshState.computerPresence()),
      mobileStatuses(freshState.mobileStatuses()),
      firstFramesShown(freshState.firstFramesShown),
      connectsShown(freshState.connectsShown),
      handOverWaitsShown(freshState.handOverWaitsShown),
      remotePicture(std::nullopt),
      placements(freshState.placements),
      contents_(freshState) {}

void StageBoard::update(const std::function<void(StageBoardState&)>& change) {
    contents_.withLock([&](StageBoardState& state) {
        change(state);
        states.publish(state);
        waiting.publish(state.waitingProgress());
        overview.publish(state.runningOverview());
        computerPresence.publish(state.computerPresence());
        mobileStatuses.publish(state.mobileStatuses());
        firstFramesShown.publish(state.firstFramesShown);
        connectsShown.publish(state.connectsShown);
        handOverWaitsShown.publish(state.handOverWaitsShown);
        placements.publish(state.placements);
    });
}

void StageBoard::report(const DisplaySessionStatus& status) {
    update([&](StageBoardState& state) { state.record(status); });
}

void StageBoard::remove(InstallationID computer) {
    update([&](StageBoardState& state) { state.remove(computer); });
}

void StageBoard::rememberComputer(const RememberedPeer& computer) {
    update([&](StageBoardState& state) { state.expectedComputer = computer; });
}

void StageBoard::setShowsStatistics(bool shows) {
    update([&](StageBoardState& state) {
        state.showsStatistics = shows;
        state.statisticsChoices.clear();
    });
}

void StageBoard::setShowsStatistics(bool shows, InstallationID computer) {
    update([&](StageBoardState& state) { state.statisticsChoices[computer] = shows; });
}

} // namespace ov
