/*
 * Gives the registry its view of the stage board through the RegistryBoard interface. Writes go in
 * as closures passed to the board's update, reads look at the current value of its states, and the
 * two update queues come straight from the board's own streams. Nothing is cached here, so an
 * answer is as fresh as the board itself.
 */
#pragma once

#include "application/registry/RegistryBoard.h"
#include "application/stage/StageBoard.h"

namespace ov::app {

/// The registry's facts written into the stage board: each call is one update of the board, so the
/// stage and its other readers see reachability, the listening link and the start facts change as
/// one step. The board must outlive it.
class StageRegistryBoard final : public RegistryBoard {
public:
    explicit StageRegistryBoard(StageBoard& board) : board_(board) {}

    void publishReachability(DisplayVisibility visibility, std::optional<ListeningPort> port) override;
    void publishTakenPort(std::optional<ListeningPort> port) override;
    void setListeningLink(std::optional<LinkKind> link) override;
    void setSettingsApp(SettingsAppStyle style) override;
    void setStartFacts(bool showsStatistics, StageLayout layout, std::optional<RememberedPeer> expectedComputer,
                       std::optional<LinkKind> listeningLink) override;
    // Removal is the board's own operation and does not go through an update closure as the
    // setters do.
    void remove(InstallationID computer) override { board_.remove(computer); }
    bool hasComputers() const override { return !board_.states.value().computers.empty(); }
    std::vector<RegistryBoardComputer> computers() const override {
        std::vector<RegistryBoardComputer> computers;
        for (const auto& entry : board_.states.value().computers) {
            const auto& status = entry.status;
            // The braces fill RegistryBoardComputer by position, so this order must match the
            // order of its fields. The entries keep the board's order, and an empty board gives an
            // empty list.
            computers.push_back({status.computer(), status.phase, status.hasSurface, status.canWakeComputer,
                                 status.keepsPanelAwake});
        }
        return computers;
    }
    void setWaitingStatuses(std::vector<MobileStatus> statuses) override {
        // The new list replaces the old one whole. It is moved out of the parameter, so the
        // closure can deliver it only once.
        board_.update([&statuses](StageBoardState& state) { state.waitingStatuses = std::move(statuses); });
    }
    void setCameraPrompt(PermissionPromptState prompt) override {
        board_.update([prompt](StageBoardState& state) { state.cameraPrompt = prompt; });
    }
    void setMicrophonePrompt(PermissionPromptState prompt) override {
        board_.update([prompt](StageBoardState& state) { state.microphonePrompt = prompt; });
    }
    void setStageScreenScaled(bool isScaled) override {
        board_.update([isScaled](StageBoardState& state) { state.isStageScreenScaled = isScaled; });
    }
    AsyncQueue<std::int64_t> firstFramesShownUpdates() override { return board_.firstFramesShown.stream(); }
    AsyncQueue<std::map<InstallationID, StagePlacement>> placementUpdates() override {
        return board_.placements.stream();
    }

private:
    StageBoard& board_;
};

} // namespace ov::app
