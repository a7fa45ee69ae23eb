#include "application/session/SessionDevices.h"

#include "application/devices/DeviceConsents.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/SessionStatus.h"
#include "core/common/EnumTokens.h"
#include "ports/camera/CameraSender.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"

#include <string>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace S = session::SoundReports;

std::string describeSoundFailure(const session::SoundReport& report) {
    if (const auto* failed = std::get_if<S::PlayerFailed>(&report)) {
        return failed->failure;
    }
    if (const auto* ended = std::get_if<S::StreamEnded>(&report)) {
        return ended->cause.description();
    }
    return {};
}
} // namespace

SessionDevices::SessionDevices(const DisplaySessionEnvironment& environment, InstallationID computer,
                               std::shared_ptr<DisplaySessionMailbox> mailbox, SessionDevicesHost& host,
                               SoundOutput output, DisplayVolumeReport volumeReport, SoundVolume playerVolume)
    : environment_(environment), computer_(computer), mailbox_(std::move(mailbox)), host_(host),
      soundOutput_(std::move(output)), volumeReport_(volumeReport), playerVolume_(playerVolume) {}

bool SessionDevices::playsSoundFrom(const ConnectionID& connection) const noexcept {
    return sound_ && sound_->connection == connection;
}

asio::awaitable<void> SessionDevices::handle(SessionInputs::SoundConnection& input) {
    const auto& connection = input.connection;
    auto& receiver = input.receiver;
    // Sound the device-wide switch turned off is never played.
    const auto* handshake = host_.handshake(connection);
    if (const auto why = soundRefusal(soundConsented(), environment_.sounds != nullptr,
                                      handshake && handshake->isComputerAccepted(), handshake && handshake->shares().sound)) {
        receiver->refuse(*why);
        return session::done();
    }
    endSound();
    const LinkKind link = [&] {
        const auto views = handshake->linkViews();
        return views ? sessionLink(views->first, views->second) : LinkKind::unknown;
    }();
    // The margin the last stream ended with goes on when its profile is the one for this link.
    SoundPlayoutMargin margin = soundMargin_ && soundMargin_->profile == SoundMarginProfile::forLink(link)
                                    ? *soundMargin_
                                    : SoundPlayoutMargin(link);
    const int number = ++nextSoundStream_;
    auto pipeline = environment_.sounds->make(
        std::move(receiver), std::move(margin), [mailbox = mailbox_, connection, number](session::SoundReport report) {
            mailbox->yield(I::SoundPipeline{connection, number, std::move(report)});
        });
    pipeline->updateClockOffset(host_.clockOffset());
    pipeline->updatePictureLatency(pictureLatency_);
    pipeline->updateLinkJitter(linkJitter_);
    pipeline->setVolume(playerVolume_);
    if (host_.isSteppedAway()) {
        pipeline->pause(true);
    }
    sound_ = SoundStream{pipeline, connection, number};
    pipeline->start();
    log().info(LogCategory::displaySession, "sound of Computer " + computer_.uuidString() + " plays from " +
                                                connection.uuidString() + " over " + std::string(toToken(link)) +
                                                " as " + std::string(toToken(handshake->soundCoding())));
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::SoundPipeline& input) {
    const auto& report = input.report;
    if (!sound_ || sound_->number != input.stream || sound_->connection != input.connection) {
        return session::done();
    }
    const std::string prefix = "sound of Computer " + computer_.uuidString();
    if (std::holds_alternative<S::PlayerFailed>(report)) {
        log().error(LogCategory::displaySession, prefix + " cannot play: " + describeSoundFailure(report));
        endSound();
        soundPlayerFailed_ = true;
        tellEverySound();
    } else if (std::holds_alternative<S::StreamEnded>(report)) {
        log().info(LogCategory::displaySession, prefix + " ended: " + describeSoundFailure(report));
        endSound();
    } else {
        log().info(LogCategory::displaySession, prefix + " follows a change of this machine's output");
    }
    return session::done();
}

std::optional<DisplaySoundStatistics> SessionDevices::closeSoundStatisticsWindow() {
    if (!sound_) {
        return std::nullopt;
    }
    return sound_->pipeline->closeStatisticsWindow();
}

void SessionDevices::endSound() {
    if (!sound_) {
        return;
    }
    if (auto margin = sound_->pipeline->playoutMargin()) {
        soundMargin_ = std::move(margin);
    }
    sound_->pipeline->stop();
    sound_.reset();
}

DisplaySoundState SessionDevices::soundState() const noexcept {
    auto state = DisplaySoundState::from(soundOutput_, soundPlayerFailed_);
    // The computer is not heard either where this session's players are silent or muted.
    if (soundOutput_.facts() && playerVolume_.isSilent()) {
        state.isMuted = true;
    }
    if (!soundConsented()) {
        state.availability = DisplaySoundAvailability::turnedOff;
    }
    return state;
}

std::optional<std::string> SessionDevices::soundRefusal(bool consented, bool playsSound, bool accepted, bool shared) {
    if (!consented) {
        return "sound is turned off on this display";
    }
    if (!playsSound) {
        return "this machine plays no sound";
    }
    if (!accepted) {
        return "its computer is not accepted";
    }
    if (!shared) {
        return "sound was not agreed in its greeting";
    }
    return std::nullopt;
}

bool SessionDevices::soundConsented() const {
    return !environment_.consent || !environment_.consent->consents().isTurnedOff(ConsentFeature::sound);
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::SoundConsentChanged&) {
    if (!soundConsented()) {
        endSound();
    }
    tellEverySound();
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::SoundVolumeChanged& input) {
    if (input.report == volumeReport_ && input.player == playerVolume_) {
        return session::done();
    }
    volumeReport_ = input.report;
    playerVolume_ = input.player;
    if (sound_) {
        sound_->pipeline->setVolume(input.player);
    }
    tellEverySound();
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::SoundOutputChanged& input) {
    if (input.output == soundOutput_) {
        return session::done();
    }
    soundOutput_ = input.output;
    // A player that failed is tried again on the next sound connection: what failed was this
    // machine's output as it was, and the computer may play again now that it changed.
    soundPlayerFailed_ = false;
    tellEverySound();
    return session::done();
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::SoundVolumeRequested& reading, bool accepted) {
    if (accepted) {
        environment_.soundVolume->request(reading.volume);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::LinkJitterChanged& input) {
    linkJitter_ = input.jitter;
    if (sound_) {
        sound_->pipeline->updateLinkJitter(input.jitter);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::MicrophoneChanged&) {
    // The hub's availability now is told, whatever the input carried.
    for (const auto& id : host_.connectionIDs()) {
        tellMicrophone(id);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::handle(const SessionInputs::CameraAvailabilityChanged&) {
    for (const auto& id : host_.connectionIDs()) {
        tellCamera(id);
    }
    return session::done();
}

void SessionDevices::pictureLatencyMeasured(std::optional<TimeSpan> latency) {
    pictureLatency_ = latency;
    if (sound_) {
        sound_->pipeline->updatePictureLatency(pictureLatency_);
    }
}

void SessionDevices::clockOffsetChanged(const std::optional<ClockOffsetEstimate>& estimate) {
    if (sound_) {
        sound_->pipeline->updateClockOffset(estimate);
    }
}

void SessionDevices::tellEverySound() {
    for (const auto& id : host_.connectionIDs()) {
        tellSound(id);
    }
}

void SessionDevices::tellSound(const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    if (!handshake || !handshake->hasStated()) {
        return;
    }
    // Both statements are made before either is sent: the volume still goes out when the sound
    // state's send failed.
    const auto sound = handshake->soundStatement(soundState());
    const auto volume = handshake->volumeStatement(volumeReport_);
    if (sound) {
        host_.sendStatement(*sound, connection);
    }
    if (volume) {
        host_.sendStatement(*volume, connection);
    }
}

void SessionDevices::tellMicrophone(const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    const auto& hub = environment_.microphone;
    if (!hub || !handshake) {
        return;
    }
    if (const auto statement =
            handshake->microphoneStatement(hub->microphoneAvailability(), hub->microphoneHoldsPictures())) {
        host_.sendStatement(*statement, connection);
    }
}

void SessionDevices::tellCamera(const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    const auto& hub = environment_.camera;
    const auto availability = hub ? hub->cameraAvailability() : std::nullopt;
    if (!availability || !handshake) {
        return;
    }
    if (const auto statement = handshake->cameraStatement(*availability, hub->cameraHoldsPictures())) {
        host_.sendStatement(*statement, connection);
    }
}

bool SessionDevices::mayHearTheRoom(const ConnectionID& connection) const {
    const auto* handshake = host_.handshake(connection);
    return handshake && handshake->shares().microphone && host_.isPictureShown(connection);
}

bool SessionDevices::maySeeTheRoom(const ConnectionID& connection) const {
    const auto* handshake = host_.handshake(connection);
    return environment_.camera && handshake && handshake->shares().camera && host_.isPictureShown(connection);
}

asio::awaitable<void> SessionDevices::handle(SessionInputs::MicrophoneConnection& input) {
    auto sender = std::move(input.sender);
    const auto connection = input.connection;
    const auto hub = environment_.microphone;
    if (!hub || !mayHearTheRoom(connection)) {
        sender->close();
        co_return;
    }
    auto& held = microphones_[connection];
    if (held && held != sender) {
        held->close();
    }
    held = sender;
    log().info(LogCategory::displaySession,
               "Computer " + computer_.uuidString() + " listens to the microphone on " + connection.uuidString());
    co_await hub->listen(std::move(sender), computer_, host_.isSteppedAway());
}

asio::awaitable<void> SessionDevices::handle(SessionInputs::Camera& input) {
    auto sender = std::move(input.sender);
    const auto connection = input.connection;
    if (!maySeeTheRoom(connection)) {
        sender->close();
        co_return;
    }
    log().info(LogCategory::displaySession,
               "Computer " + computer_.uuidString() + " asks for the camera on " + connection.uuidString());
    co_await environment_.camera->listen(std::move(sender), computer_, environment_.log);
}

void SessionDevices::askPermission(PermissionPrompt prompt) {
    const std::shared_ptr<SessionDeviceHub> hub = prompt == PermissionPrompt::microphone
                                                      ? std::shared_ptr<SessionDeviceHub>(environment_.microphone)
                                                      : environment_.camera;
    if (!hub) {
        return;
    }
    host_.startDetached([hub, computer = computer_]() -> asio::awaitable<void> { co_await hub->ask(computer); });
}

void SessionDevices::withdrawPermission(PermissionPrompt prompt) {
    const std::shared_ptr<SessionDeviceHub> hub = prompt == PermissionPrompt::microphone
                                                      ? std::shared_ptr<SessionDeviceHub>(environment_.microphone)
                                                      : environment_.camera;
    if (!hub) {
        return;
    }
    host_.startDetached([hub, computer = computer_]() -> asio::awaitable<void> { co_await hub->withdraw(computer); });
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::PermissionWithdrawn& reading, bool accepted) {
    if (accepted) {
        withdrawPermission(reading.prompt);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::MicrophonePermissionRequested&, bool accepted) {
    if (accepted) {
        askPermission(PermissionPrompt::microphone);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::CameraPermissionRequested&, bool accepted) {
    if (accepted) {
        askPermission(PermissionPrompt::camera);
    }
    return session::done();
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::CameraFormatRequested& reading, bool accepted) {
    // The hub records the format before the session takes its next input.
    if (accepted && environment_.camera) {
        co_await environment_.camera->request(reading.format, computer_);
    }
}

asio::awaitable<void> SessionDevices::respond(const session::Reading::CameraPictureRequested&, bool accepted) {
    if (accepted && environment_.camera) {
        co_await environment_.camera->requestPicture(computer_);
    }
}

asio::awaitable<void> SessionDevices::stepAway(bool away) {
    std::vector<std::shared_ptr<MicrophoneSender>> microphones;
    for (const auto& id : host_.connectionIDs()) {
        if (const auto held = microphones_.find(id); held != microphones_.end() && held->second) {
            microphones.push_back(held->second);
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

void SessionDevices::closeMicrophonesOffStage() {
    for (auto held = microphones_.begin(); held != microphones_.end();) {
        if (held->second && !mayHearTheRoom(held->first)) {
            held->second->close();
            held = microphones_.erase(held);
        } else {
            ++held;
        }
    }
}

void SessionDevices::admitCamerasOnStage() {
    for (const auto& id : host_.connectionIDs()) {
        const bool wanted = maySeeTheRoom(id);
        if (wanted != admitsCamera_.contains(id)) {
            if (wanted) {
                admitsCamera_.insert(id);
            } else {
                admitsCamera_.erase(id);
            }
            if (auto* peer = host_.peer(id)) {
                peer->admitCameraConnections(wanted);
            }
        }
    }
}

void SessionDevices::connectionForgotten(const ConnectionID& connection) {
    if (const auto held = microphones_.find(connection); held != microphones_.end()) {
        if (held->second) {
            held->second->close();
        }
        microphones_.erase(held);
    }
    admitsCamera_.erase(connection);
}

} // namespace ov
