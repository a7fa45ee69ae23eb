/*
 * Writes the registry's reachability, link, settings app and start facts into the stage board, one
 * update closure per call.
 */
#include "app/StageRegistryBoard.h"

namespace ov::app {

void StageRegistryBoard::publishReachability(DisplayVisibility visibility, std::optional<ListeningPort> port) {
    // Both fields change in one closure, so no state is published with the new visibility beside
    // the old port.
    board_.update([&](StageBoardState& state) {
        state.visibility = visibility;
        state.listeningPort = port;
    });
}

void StageRegistryBoard::publishTakenPort(std::optional<ListeningPort> port) {
    board_.update([&](StageBoardState& state) { state.takenPort = port; });
}

void StageRegistryBoard::setListeningLink(std::optional<LinkKind> link) {
    board_.update([&](StageBoardState& state) { state.listeningLink = link; });
}

void StageRegistryBoard::setSettingsApp(SettingsAppStyle style) {
    board_.update([&](StageBoardState& state) { state.settingsApp = style; });
}

void StageRegistryBoard::setStartFacts(bool showsStatistics, StageLayout layout,
                                       std::optional<RememberedPeer> expectedComputer,
                                       std::optional<LinkKind> listeningLink) {
    // The closure captures the arguments by reference and moves expectedComputer out, so it may
    // run once and only during this call. The layout goes through changeLayout instead of a plain
    // assignment.
    board_.update([&](StageBoardState& state) {
        state.showsStatistics = showsStatistics;
        state.changeLayout(layout);
        state.expectedComputer = std::move(expectedComputer);
        state.listeningLink = listeningLink;
    });
}

} // namespace ov::app
