#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/RemoteScreenChannels.h"
#include "application/session/DisplaySession.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

namespace {
namespace I = SessionInputs;
using PhaseKind = StagePhase::Kind;
} // namespace

bool DisplaySession::hasConfiguredStream() const {
    for (const auto& [id, connection] : connections_) {
        if (connection.configured) {
            return true;
        }
    }
    return false;
}

asio::awaitable<void> DisplaySession::showSurface(bool wanted) {
    if (wanted) {
        co_await openSurface();
    } else {
        co_await closeSurface();
    }
}

asio::awaitable<void> DisplaySession::followStage() {
    co_await planPanel();
    devices_.closeMicrophonesOffStage();
    co_await releaseDesktopControlOffStage();
    devices_.admitCamerasOnStage();
    files_.followStage();
}

void DisplaySession::routeLiveConnection() {
    desktop_.routeKeyboardMouse();
    pictures_.syncTileStream();
    touch_.routeTouch();
    touch_.routeRemoteScreens();
}

asio::awaitable<void> DisplaySession::settleEnded() {
    if (!isDormant_) {
        co_await goDormant();
    }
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

asio::awaitable<void> DisplaySession::releaseDesktopControlOffStage() {
    const auto phase = state_.stagePhase();
    if (phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::lost)) {
        co_return;
    }
    co_await desktop_.releaseControl();
}

void DisplaySession::completeStatus(DisplaySessionStatus& status) const {
    status.lifetime = lifetime_;
    status.hasSurface = surface_ != nullptr;
    status.awaitsFirstFrame = awaitsFirstFrame_;
    status.speedTestProgress = speedTest_.progress();
    const auto live = state_.liveConnection();
    const DisplaySessionConnection* connection = live ? connections_.find(*live) : nullptr;
    if (connection) {
        // The picture's level, not the configured one: a newer configuration shows only once
        // the picture follows it.
        if (const auto* shown = pictures_.pictureStream(*live)) {
            status.quality = shown->profile.level;
        } else if (connection->configured) {
            status.quality = connection->configured->profile.level;
        }
        const auto& handshake = *connection->handshake;
        if (const auto views = handshake.linkViews()) {
            status.link = sessionLink(views->first, views->second);
        }
        status.awaitsSetup = handshake.isComputerInSetup() && !connection->announced;
        status.isEncrypted = connection->connection->securityMode() == ConnectionSecurityMode::sealed;
        status.canWakeComputer = handshake.shares().secureScreen &&
                                 handshake.computerSleepReason() == wire::WireSleepReason::displaySleep;
        status.canCloseApp = handshake.shares().closeApp;
    }
    if (panel_) {
        std::optional<PixelSize> streaming;
        if (connection && connection->configured) {
            streaming = connection->configured->profile.raster;
        }
        status.isPanelScaled = panel_->losesSharpnessToScaledMode(streaming);
    }
    if (environment_.keyboardMouse) {
        status.keyboardMouse = environment_.keyboardMouse->status(computer_);
    }
}

asio::awaitable<void> DisplaySession::goDormant() {
    isDormant_ = true;
    devices_.withdrawPermission(PermissionPrompt::camera);
    devices_.withdrawPermission(PermissionPrompt::microphone);
    timers_.cancelAll();
    for (const auto& id : connectionIDs()) {
        close(id, ConnectionCloseReason::sessionEnded);
    }
    mailbox_->setDormant(true);
    if (environment_.keyboardMouse) {
        environment_.keyboardMouse->ended(computer_);
    }
    touch_.forgetTouch();
    if (environment_.remoteScreens) {
        environment_.remoteScreens->update(computer_, nullptr);
    }
    if (becameDormant_) {
        co_await becameDormant_(computer_, mailbox_);
    }
}

} // namespace ov
