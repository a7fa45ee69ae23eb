/*
 * Brings the panel hold, the surface and the published status into line with the session state. A
 * pass compares what the state wants with what is already held or open, and asks for a change only
 * where the two differ. Its other effects go through the host, and it may suspend several times,
 * so each step reads the state afresh. The status is built from scratch for the board on every
 * publish.
 */
#include "application/session/SessionSettle.h"

namespace ov {

namespace {
using PhaseKind = StagePhase::Kind;
} // namespace

// A side that knows nothing decides the result: wifi on the display against unknown from the
// computer gives unknown.
LinkKind sessionLink(LinkKind displayView, LinkKind computerView) noexcept {
    return rank(computerView) < rank(displayView) ? computerView : displayView;
}

SessionSettle::SessionSettle(InstallationID computer, const DisplaySessionState& state,
                             const DisplaySessionMailbox& mailbox, SessionStageBoard& board,
                             std::shared_ptr<SessionPowerActivities> activities, SessionSettleHost& host)
    : computer_(computer), state_(state), mailbox_(mailbox), board_(board), activities_(std::move(activities)),
      host_(host) {}

asio::awaitable<void> SessionSettle::pass() {
    ++passes_;
    co_await keepPanelAwake(state_.keepsPanelAwake());
    // Worked out only after the panel request was awaited, since the state may have changed during
    // that wait.
    const bool wanted = wantsSurface();
    if (wanted != host_.hasSurface()) {
        co_await host_.showSurface(wanted);
    }
    co_await host_.followStage();
    publish();
    host_.routeLiveConnection();
    // Checked last, so the board receives the ended session's status before the session goes
    // dormant.
    if (state_.isEnded()) {
        co_await host_.settleEnded();
    }
}

asio::awaitable<void> SessionSettle::keepPanelAwake(bool wanted) {
    if (holdsPanelAwake_ == wanted) {
        co_return;
    }
    // Set before the wait, so the new hold already counts while the request is pending and a later
    // call with the same value returns at once.
    holdsPanelAwake_ = wanted;
    const auto phase = state_.stagePhase();
    // The activities wait on the desktop's services, which may take their time to answer; the
    // request carries its facts as they are now, and the state may move on while it waits.
    std::function<asio::awaitable<void>()> request =
        [activities = activities_, wanted, computer = computer_, cause = state_.powerRequest,
         silent = state_.endedWithSilentComputer, asleep = phase && phase->kind == PhaseKind::computerAsleep] {
            return activities->keepPanelAwake(wanted, computer, cause, silent, asleep);
        };
    co_await host_.awaitOutside(std::move(request));
}

bool SessionSettle::wantsSurface() const {
    const auto phase = state_.stagePhase();
    if (!phase) {
        return false;
    }
    switch (phase->kind) {
    case PhaseKind::waiting:
        return false;
    case PhaseKind::connecting:
        return newcomerWantsSurface();
    case PhaseKind::connected:
        return true;
    // A locked computer that is still connecting is judged as a newcomer; otherwise its surface
    // stays as it is, open or closed.
    case PhaseKind::computerLocked:
        return state_.isConnecting() ? newcomerWantsSurface() : host_.hasSurface();
    case PhaseKind::computerAsleep:
    case PhaseKind::lost:
        return host_.hasSurface();
    }
    return false;
}

// An open surface or a configured stream is enough by itself. With neither, the computer gets a
// surface only while no other computer has one on the board.
bool SessionSettle::newcomerWantsSurface() const {
    return host_.hasSurface() || host_.hasConfiguredStream() || !board_.otherComputerHasSurface(computer_);
}

void SessionSettle::publish() {
    if (mailbox_.isRetired() || !state_.computer) {
        return;
    }
    DisplaySessionStatus status;
    status.peer = *state_.computer;
    status.phase = state_.stagePhase();
    status.shownConnection = state_.shownConnection();
    status.waitingNotice = state_.waitingNotice();
    status.keepsPanelAwake = state_.keepsPanelAwake();
    status.mobileStatus = state_.mobileStatus();
    status.isComputerUpdating = state_.isComputerUpdating();
    host_.completeStatus(status);
    board_.publish(computer_, status);
}

} // namespace ov
