#include "application/session/DisplaySession.h"

#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/RemoteScreenChannels.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

namespace {
namespace I = SessionInputs;
using PhaseKind = StagePhase::Kind;
} // namespace

LinkKind sessionLink(LinkKind displayView, LinkKind computerView) noexcept {
    return rank(computerView) < rank(displayView) ? computerView : displayView;
}

asio::awaitable<void> DisplaySession::settle() {
    ++settlePasses_;
    co_await keepPanelAwake(state_.keepsPanelAwake());
    const bool wanted = wantsSurface();
    if (wanted && !surface_) {
        co_await openSurface();
    } else if (!wanted && surface_) {
        co_await closeSurface();
    }
    co_await planPanel();
    closeMicrophonesOffStage();
    co_await releaseDesktopControlOffStage();
    admitCamerasOnStage();
    admitFilesOnStage();
    publish();
    routeKeyboardMouse();
    pictures_.syncTileStream();
    routeTouch();
    routeRemoteScreens();
    if (state_.isEnded() && !isDormant_) {
        co_await goDormant();
    }
}

asio::awaitable<void> DisplaySession::keepPanelAwake(bool wanted) {
    if (holdsPanelAwake_ == wanted) {
        co_return;
    }
    holdsPanelAwake_ = wanted;
    const auto phase = state_.stagePhase();
    co_await activities_->keepPanelAwake(wanted, computer_, state_.powerRequest, state_.endedWithSilentComputer,
                                         phase && phase->kind == PhaseKind::computerAsleep);
}

bool DisplaySession::wantsSurface() const {
    const auto phase = state_.stagePhase();
    if (!phase) {
        return false;
    }
    switch (phase->kind) {
    case PhaseKind::waiting: return false;
    case PhaseKind::connecting: return newcomerWantsSurface();
    case PhaseKind::connected: return true;
    case PhaseKind::computerLocked: return state_.isConnecting() ? newcomerWantsSurface() : surface_ != nullptr;
    case PhaseKind::computerAsleep:
    case PhaseKind::lost: return surface_ != nullptr;
    }
    return false;
}

bool DisplaySession::newcomerWantsSurface() const {
    if (surface_) {
        return true;
    }
    for (const auto& [id, connection] : connections_) {
        if (connection.configured) {
            return true;
        }
    }
    return !board_->otherComputerHasSurface(computer_);
}

asio::awaitable<void> DisplaySession::openSurface() {
    if (!environment_.surfaces) {
        co_return;
    }
    awaitsFirstFrame_ = board_->otherComputerHasSurface(computer_);
    publish();
    surface_ = co_await environment_.surfaces->openSurface(computer_);
    if (!surface_) {
        co_return;
    }
    surface_->cursorPresenter().reset();
    panelWatch_ = spawnTask(strand(), [surface = surface_, mailbox = mailbox_]() -> asio::awaitable<void> {
        auto updates = surface->panelFacts().panelUpdates();
        for (;;) {
            std::error_code error;
            auto panel = co_await updates.next(asio::redirect_error(asio::use_awaitable, error));
            if (error || !panel) {
                co_return;
            }
            mailbox->yield(I::PanelChanged{std::move(*panel)});
        }
    });
    for (const auto& id : connectionIDs()) {
        pictures_.startPicture(id);
    }
}

asio::awaitable<void> DisplaySession::closeSurface() {
    panelWatch_.cancel();
    panelWatch_ = Task<void>();
    panel_.reset();
    statedPanel_.reset();
    awaitsFirstFrame_ = false;
    pictures_.stopPictures();
    if (!surface_) {
        co_return;
    }
    surface_->cursorPresenter().reset();
    surface_.reset();
    publish();
    co_await environment_.surfaces->closeSurface(computer_);
}

asio::awaitable<void> DisplaySession::planPanel() {
    if (surface_ || panel_ || !state_.isConnecting() || !environment_.surfaces) {
        co_return;
    }
    panel_ = co_await environment_.surfaces->plannedPanel(computer_);
    for (const auto& id : connectionIDs()) {
        stateFacts(id);
    }
}

void DisplaySession::closeMicrophonesOffStage() {
    for (auto& [id, connection] : connections_) {
        if (connection.microphone && !mayHearTheRoom(id)) {
            connection.microphone->close();
            connection.microphone.reset();
        }
    }
}

asio::awaitable<void> DisplaySession::releaseDesktopControlOffStage() {
    const auto hub = environment_.desktopControl;
    if (!asksDesktopControl_ || !hub) {
        co_return;
    }
    const auto phase = state_.stagePhase();
    if (phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::lost)) {
        co_return;
    }
    asksDesktopControl_ = false;
    co_await hub->release(computer_, std::nullopt);
}

void DisplaySession::admitCamerasOnStage() {
    for (auto& [id, connection] : connections_) {
        const bool wanted = maySeeTheRoom(id);
        if (wanted != connection.admitsCamera) {
            connection.admitsCamera = wanted;
            connection.connection->admitCameraConnections(wanted);
        }
    }
}

void DisplaySession::publish() {
    if (mailbox_->isRetired() || !state_.computer) {
        return;
    }
    DisplaySessionStatus status;
    status.peer = *state_.computer;
    status.lifetime = lifetime_;
    status.phase = state_.stagePhase();
    status.shownConnection = state_.shownConnection();
    status.waitingNotice = state_.waitingNotice();
    status.keepsPanelAwake = state_.keepsPanelAwake();
    status.hasSurface = surface_ != nullptr;
    status.awaitsFirstFrame = awaitsFirstFrame_;
    status.mobileStatus = state_.mobileStatus();
    status.isComputerUpdating = state_.isComputerUpdating();
    status.speedTestProgress = speedTestProgress();
    if (const auto live = state_.liveConnection()) {
        if (const auto found = connections_.find(*live); found != connections_.end()) {
            const auto& connection = found->second;
            const auto& handshake = *connection.handshake;
            if (const auto views = handshake.linkViews()) {
                status.link = sessionLink(views->first, views->second);
            }
            status.awaitsSetup = handshake.isComputerInSetup() && !connection.announced;
            status.isEncrypted = connection.connection->securityMode() == ConnectionSecurityMode::sealed;
            status.canWakeComputer = handshake.shares().secureScreen &&
                                     handshake.computerSleepReason() == wire::WireSleepReason::displaySleep;
            status.canCloseApp = handshake.shares().closeApp;
        }
    }
    if (environment_.keyboardMouse) {
        status.keyboardMouse = environment_.keyboardMouse->status(computer_);
    }
    board_->publish(computer_, status);
}

asio::awaitable<void> DisplaySession::goDormant() {
    isDormant_ = true;
    withdrawPermission(PermissionPrompt::camera);
    withdrawPermission(PermissionPrompt::microphone);
    timers_.cancelAll();
    for (const auto& id : connectionIDs()) {
        close(id, ConnectionCloseReason::sessionEnded);
    }
    mailbox_->setDormant(true);
    if (environment_.keyboardMouse) {
        environment_.keyboardMouse->ended(computer_);
    }
    forgetTouch();
    if (environment_.remoteScreens) {
        environment_.remoteScreens->update(computer_, nullptr);
    }
    if (becameDormant_) {
        co_await becameDormant_(computer_, mailbox_);
    }
}

} // namespace ov
