#include "application/session/DisplaySession.h"

#include "application/devices/DeviceConsents.h"
#include "core/common/Overloaded.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/WakePorts.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace E = SessionEvents;
namespace R = session::Reading;

bool leavesForGood(const wire::GoodbyeNotice& goodbye) {
    using G = wire::WireGoodbyeReason;
    return goodbye.reason == G::disconnect || goodbye.reason == G::roleChange || goodbye.reason == G::stoppedSharing;
}
} // namespace

asio::awaitable<void> DisplaySession::receive(const wire::ControlMessage& message, const ConnectionID& connection,
                                              MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted) {
        co_return;
    }
    if (const auto* goodbye = message.as<wire::GoodbyeNotice>();
        goodbye && leavesForGood(*goodbye) && adopted->hasLastingPicture && environment_.computerWake) {
        co_await environment_.computerWake->forget(computer_);
        adopted = find(connection);
        if (!adopted) {
            co_return;
        }
    }
    const auto handshake = adopted->handshake;
    const session::MessageFromComputer reading = handshake->receive(message, arrivedAt);
    if (const auto* announced = std::get_if<R::StreamAnnounced>(&reading)) {
        adopted->announced = announced->stream;
    }
    const auto event = handshake->sessionEvent(reading);
    if (!event) {
        co_await respond(reading, connection, arrivedAt);
        co_return;
    }
    // The answer to a greeting, and the statement after it, see settled offers.
    if (std::holds_alternative<R::Greeted>(reading) && environment_.settleOffers) {
        co_await environment_.settleOffers();
    }
    if (const auto* locked = std::get_if<R::ComputerLocked>(&reading)) {
        log().info(LogCategory::displaySession,
                   "Computer " + computer_.uuidString() + " says its screen is " +
                       (locked->locked ? "locked" : "unlocked, or locked with its picture continuing") + " on " +
                       connection.uuidString());
    }
    co_await reduce(*event);
    if (std::holds_alternative<R::PowerRequested>(reading) && !state_.powerRequest) {
        log().info(LogCategory::displaySession,
                   "a request to sleep on " + connection.uuidString() + " was dropped: no picture shown on it");
    }
    if (std::holds_alternative<R::Greeted>(reading)) {
        stateFacts(connection);
    }
}

asio::awaitable<void> DisplaySession::respond(const session::MessageFromComputer& reading,
                                              const ConnectionID& connection, MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted) {
        co_return;
    }
    const bool accepted = adopted->handshake->isComputerAccepted();
    const auto visitor = Overloaded{
        [&](const R::UnsupportedStream& unsupported) -> asio::awaitable<void> {
            pictures_.refuseStream(unsupported.stream, connection);
            co_return;
        },
        [&](const R::TimeProbeAsked& probe) -> asio::awaitable<void> {
            const std::uint64_t received = arrivedAt.nanoseconds();
            send(wire::TimeReply::answering(probe.probe, received, std::max(received, clock().now().nanoseconds())),
                 connection);
            co_return;
        },
        [&](const R::ClockSampled& sample) -> asio::awaitable<void> {
            adoptClockSample(sample.sample);
            co_return;
        },
        [&](const R::HealthBeat& beat) -> asio::awaitable<void> {
            if (state_.liveConnection() == connection) {
                summary_.takeHealthBeat(beat.beat);
            }
            co_return;
        },
        [&](const R::PermissionWithdrawn& withdrawn) -> asio::awaitable<void> {
            if (accepted) {
                withdrawPermission(withdrawn.prompt);
            }
            co_return;
        },
        [&](const R::DesktopControlRequested& desktop) -> asio::awaitable<void> {
            co_await desktopControlRequested(desktop.wanted, connection);
        },
        [&](const R::DesktopInput& posted) -> asio::awaitable<void> {
            // Input for this machine's desktop never comes over a plain connection; the hub posts it
            // only for the computer and connection that hold control.
            if (accepted && environment_.desktopControl && adopted->connection->isControlSealed()) {
                environment_.desktopControl->post(posted.events, computer_, connection);
            }
            co_return;
        },
        [&](const R::CursorMoved& cursor) -> asio::awaitable<void> {
            movePointer(cursor, connection, arrivedAt);
            co_return;
        },
        [&](const R::SpeedTestStarted& started) -> asio::awaitable<void> {
            startSpeedTest(started.start, connection);
            co_return;
        },
        [&](const R::SpeedTestCancelled& cancelled) -> asio::awaitable<void> {
            cancelSpeedTest(cancelled.test, connection);
            co_return;
        },
        [&](const R::SoundVolumeRequested& volume) -> asio::awaitable<void> {
            if (accepted && environment_.soundVolume) {
                environment_.soundVolume->request(volume.volume);
            }
            co_return;
        },
        [&](const R::KeyboardMouseStated& keyboardMouse) -> asio::awaitable<void> {
            keyboardMouseStated(keyboardMouse.status, connection);
            co_return;
        },
        [&](const R::AppCloseRequested&) -> asio::awaitable<void> { co_await appCloseRequested(connection); },
        [&](const R::MicrophonePermissionRequested&) -> asio::awaitable<void> {
            if (accepted && environment_.microphone) {
                startDetached([hub = environment_.microphone, computer = computer_]() -> asio::awaitable<void> {
                    co_await hub->ask(computer);
                });
            }
            co_return;
        },
        [&](const R::CameraPermissionRequested&) -> asio::awaitable<void> {
            if (accepted && environment_.camera) {
                startDetached([hub = environment_.camera, computer = computer_]() -> asio::awaitable<void> {
                    co_await hub->ask(computer);
                });
            }
            co_return;
        },
        [&](const R::CameraFormatRequested& format) -> asio::awaitable<void> {
            // The hub records the format before the session takes its next input.
            if (accepted && environment_.camera) {
                co_await environment_.camera->request(format.format, computer_);
            }
        },
        [&](const R::CameraPictureRequested&) -> asio::awaitable<void> {
            if (accepted && environment_.camera) {
                co_await environment_.camera->requestPicture(computer_);
            }
        },
        [&](const R::CursorImaged& cursor) -> asio::awaitable<void> {
            // The presenter refuses (and logs) an image that is no PNG of its stated size.
            if (surface_ && state_.liveConnection() == connection) {
                surface_->cursorPresenter().updateImage(cursor.image);
            }
            co_return;
        },
        [&](const R::OverlayVisibility& overlay) -> asio::awaitable<void> {
            if (accepted) {
                board_->setShowsStatistics(overlay.visible, computer_);
            }
            co_return;
        },
        [&](const R::BrightnessRequested& brightness) -> asio::awaitable<void> {
            if (brightness_ && accepted && environment_.brightness) {
                environment_.brightness->setBrightness(brightness.level);
            }
            co_return;
        },
        [&](const R::PlacementRequested& placement) -> asio::awaitable<void> {
            placementRequested(placement.placement, connection);
            co_return;
        },
        [&](const R::SessionSettings& settings) -> asio::awaitable<void> {
            co_await sessionSettingsArrived(settings.settings, connection);
        },
        [&](const R::TextFocus& focus) -> asio::awaitable<void> {
            textFocusArrived(focus.report, connection);
            co_return;
        },
        [&](const R::RemoteScreens& screens) -> asio::awaitable<void> {
            remoteScreensArrived(screens.list, connection);
            co_return;
        },
        [&](const R::ComputerWakeAddresses& wake) -> asio::awaitable<void> {
            co_await computerWakeAddressesArrived(ComputerWakeStatement::make(wake.addresses, wake.wakePort, wake.hosts),
                                                  connection);
        },
        // The readings the session reduces never come here without an event; nothing to answer.
        [](const R::Greeted&) -> asio::awaitable<void> { co_return; },
        [](const R::StreamAnnounced&) -> asio::awaitable<void> { co_return; },
        [](const R::Refused&) -> asio::awaitable<void> { co_return; },
        [](const R::PowerRequested&) -> asio::awaitable<void> { co_return; },
        [](const R::Notice&) -> asio::awaitable<void> { co_return; },
        [](const R::ComputerLocked&) -> asio::awaitable<void> { co_return; },
        [](const R::ProtocolViolation&) -> asio::awaitable<void> { co_return; },
        [](const R::Ignored&) -> asio::awaitable<void> { co_return; },
    };
    auto step = std::visit(visitor, reading);
    co_await std::move(step);
}

void DisplaySession::withdrawPermission(PermissionPrompt prompt) {
    const std::shared_ptr<SessionDeviceHub> hub =
        prompt == PermissionPrompt::microphone ? std::shared_ptr<SessionDeviceHub>(environment_.microphone)
                                               : environment_.camera;
    if (!hub) {
        return;
    }
    startDetached([hub, computer = computer_]() -> asio::awaitable<void> { co_await hub->withdraw(computer); });
}

void DisplaySession::stateFacts(const ConnectionID& connection) {
    if (!statedPanel_ || !(surface_ && board_->otherComputerAwaitsFirstFrame(computer_))) {
        statedPanel_ = panel_;
    }
    auto* adopted = find(connection);
    if (!statedPanel_ || !adopted) {
        return;
    }
    const bool greeting = !adopted->handshake->hasStated();
    const auto statement = adopted->handshake->statement(*statedPanel_);
    if (!statement) {
        return;
    }
    if (!sendStatement(*statement, connection)) {
        return;
    }
    pictures_.restateFrameLimit(connection);
    pictures_.admitTiles(connection);
    if (greeting) {
        mailbox_->yield(I::GreetingStated{connection});
    }
}

asio::awaitable<void> DisplaySession::greetingStated(const ConnectionID& connection) {
    // This machine's standing facts, in this order; the two that wait for a port look the
    // connection up again afterwards, and no other input is taken meanwhile.
    co_await tellLock(connection);
    tellBrightness(connection);
    tellSound(connection);
    tellMicrophone(connection);
    tellCamera(connection);
    tellFiles(connection);
    tellAway(connection);
    co_await tellWakeAddresses(connection);
    tellPlacement(connection);
}

DisplaySoundState DisplaySession::soundState() const noexcept {
    auto state = DisplaySoundState::from(soundOutput_, soundPlayerFailed_);
    if (!soundConsented()) {
        state.availability = DisplaySoundAvailability::turnedOff;
    }
    return state;
}

bool DisplaySession::soundConsented() const {
    return !environment_.consent || !environment_.consent->consents().isTurnedOff(ConsentFeature::sound);
}

void DisplaySession::soundConsentChanged() {
    if (!soundConsented()) {
        endSound();
    }
    for (const auto& id : connectionIDs()) {
        tellSound(id);
    }
}

void DisplaySession::tellMicrophone(const ConnectionID& connection) {
    auto* adopted = find(connection);
    const auto& hub = environment_.microphone;
    if (!hub || !adopted) {
        return;
    }
    if (const auto statement =
            adopted->handshake->microphoneStatement(hub->microphoneAvailability(), hub->microphoneHoldsPictures())) {
        sendStatement(*statement, connection);
    }
}

void DisplaySession::tellCamera(const ConnectionID& connection) {
    auto* adopted = find(connection);
    const auto& hub = environment_.camera;
    const auto availability = hub ? hub->cameraAvailability() : std::nullopt;
    if (!availability || !adopted) {
        return;
    }
    if (const auto statement = adopted->handshake->cameraStatement(*availability, hub->cameraHoldsPictures())) {
        sendStatement(*statement, connection);
    }
}

asio::awaitable<void> DisplaySession::tellWakeAddresses(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    const auto reception = environment_.wakeReception;
    if (!adopted || !reception || !adopted->handshake->shares().power) {
        co_return;
    }
    const auto addresses = co_await reception->wakeAddresses();
    tellWakeAddresses(addresses, connection);
}

void DisplaySession::tellWakeAddresses(const std::vector<HardwareAddress>& addresses, const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    const auto port = environment_.wakeReception ? environment_.wakeReception->openWakeCallPort() : std::nullopt;
    const auto statement = adopted->handshake->wakeAddressesStatement(addresses, port);
    if (!statement || !sendStatement(*statement, connection)) {
        return;
    }
    log().info(LogCategory::displaySession,
               std::to_string(addresses.size()) + " wake addresses sent on " + connection.uuidString());
}

void DisplaySession::tellPlacement(const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    if (const auto statement = adopted->handshake->placementStatement(board_->placement(computer_))) {
        sendStatement(*statement, connection);
    }
}

void DisplaySession::tellSound(const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!adopted || !adopted->handshake->hasStated()) {
        return;
    }
    // Both statements are made before either is sent: the volume still goes out when the sound
    // state's send failed.
    const auto sound = adopted->handshake->soundStatement(soundState());
    const auto volume = adopted->handshake->volumeStatement(volumeReport_);
    if (sound) {
        sendStatement(*sound, connection);
    }
    if (volume) {
        sendStatement(*volume, connection);
    }
}

void DisplaySession::soundVolumeChanged(const DisplayVolumeReport& report, const SoundVolume& player) {
    if (report == volumeReport_ && player == playerVolume_) {
        return;
    }
    volumeReport_ = report;
    playerVolume_ = player;
    if (sound_) {
        sound_->pipeline->setVolume(player);
    }
    for (const auto& id : connectionIDs()) {
        tellSound(id);
    }
}

void DisplaySession::soundOutputChanged(const SoundOutput& output) {
    soundOutput_ = output;
    for (const auto& id : connectionIDs()) {
        tellSound(id);
    }
}

asio::awaitable<void> DisplaySession::tellLock(const ConnectionID& connection) {
    if (environment_.power) {
        const ConsoleState console = co_await environment_.power->consoleState();
        isScreenLocked_ = !console.isOnConsole || console.isScreenLocked;
    }
    const auto* adopted = find(connection);
    if (isScreenLocked_ && adopted && adopted->handshake->hasStated()) {
        send(wire::LockState{true}, connection);
    }
}

void DisplaySession::tellBrightness(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (brightness_ && adopted && adopted->handshake->hasStated()) {
        send(wire::BrightnessState{brightness_->millionths()}, connection);
    }
}

void DisplaySession::tellAway(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (isSteppedAway_ && adopted && adopted->handshake->hasStated()) {
        send(wire::SleepNotice{wire::WireSleepReason::away}, connection);
    }
}

void DisplaySession::lockChanged(bool locked) {
    if (locked == isScreenLocked_) {
        return;
    }
    isScreenLocked_ = locked;
    if (locked && environment_.desktopControl) {
        startDetached([hub = environment_.desktopControl, computer = computer_]() -> asio::awaitable<void> {
            co_await hub->locked(computer);
        });
    }
    for (const auto& id : connectionIDs()) {
        const auto* adopted = find(id);
        if (!adopted || !adopted->handshake->hasStated()) {
            continue;
        }
        send(wire::LockState{locked}, id);
        if (!locked && pictures_.hasPicture(id)) {
            send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, id);
        }
    }
}

void DisplaySession::brightnessChanged(std::optional<PanelBrightness> brightness) {
    if (brightness == brightness_) {
        return;
    }
    brightness_ = brightness;
    for (const auto& id : connectionIDs()) {
        const auto* adopted = find(id);
        if (adopted && adopted->handshake->hasStated()) {
            send(wire::BrightnessState{brightness ? std::optional(brightness->millionths()) : std::nullopt}, id);
        }
    }
}

asio::awaitable<void> DisplaySession::stepAway(bool away) {
    if (away == isSteppedAway_) {
        co_return;
    }
    isSteppedAway_ = away;
    std::vector<std::shared_ptr<MicrophoneSender>> microphones;
    for (const auto& id : connectionIDs()) {
        const auto* adopted = find(id);
        if (!adopted) {
            continue;
        }
        if (adopted->microphone) {
            microphones.push_back(adopted->microphone);
        }
        if (!adopted->handshake->hasStated()) {
            continue;
        }
        if (away) {
            send(wire::SleepNotice{wire::WireSleepReason::away}, id);
        } else {
            send(wire::WakeNotice{}, id);
            if (pictures_.hasPicture(id)) {
                send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, id);
            }
        }
    }
    if (sound_) {
        sound_->pipeline->pause(away);
    }
    if (const auto hub = environment_.microphone) {
        for (const auto& microphone : microphones) {
            co_await hub->setAway(microphone, away);
        }
    }
}

void DisplaySession::requestComputerWake() {
    const auto live = state_.liveConnection();
    const auto* adopted = live ? find(*live) : nullptr;
    if (!adopted || !adopted->handshake->shares().secureScreen) {
        return;
    }
    log().info(LogCategory::displaySession, "asking Computer " + computer_.uuidString() + " to wake its screens on " +
                                                live->uuidString());
    send(wire::WakeRequest{}, *live);
}

asio::awaitable<void> DisplaySession::microphoneConnectionArrived(std::shared_ptr<MicrophoneSender> sender,
                                                                  const ConnectionID& connection) {
    const auto hub = environment_.microphone;
    if (!hub || !mayHearTheRoom(connection)) {
        sender->close();
        co_return;
    }
    auto* adopted = find(connection);
    if (adopted->microphone && adopted->microphone != sender) {
        adopted->microphone->close();
    }
    adopted->microphone = sender;
    log().info(LogCategory::displaySession, "Computer " + computer_.uuidString() + " listens to the microphone on " +
                                                connection.uuidString());
    co_await hub->listen(std::move(sender), computer_, isSteppedAway_);
}

bool DisplaySession::mayHearTheRoom(const ConnectionID& connection) const {
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return false;
    }
    const auto& handshake = *found->second.handshake;
    const auto phase = state_.stagePhase();
    const bool onStage = phase && (phase->kind == StagePhase::Kind::connected ||
                                   phase->kind == StagePhase::Kind::computerLocked);
    return handshake.isComputerAccepted() && handshake.shares().microphone && onStage &&
           state_.liveConnection() == connection && surface_ != nullptr;
}

} // namespace ov
