#include "application/session/HandshakeOfConnection.h"

#include "application/handshake/ConnectionFrameLimit.h"

namespace ov {

namespace {
namespace C = FromComputer;
namespace R = session::Reading;

session::AnnouncedStream sessionStream(const AnnouncedStream& stream) {
    const auto streams = std::clamp<std::int64_t>(stream.videoStreams, 1, 16);
    return session::AnnouncedStream{stream.generation, static_cast<std::uint8_t>(streams), stream.profile};
}

session::MessageFromComputer sessionReading(const MessageFromComputer& message) {
    if (const auto* m = std::get_if<C::Greeted>(&message)) {
        return R::Greeted{m->facts};
    }
    if (const auto* m = std::get_if<C::StreamAnnounced>(&message)) {
        return R::StreamAnnounced{sessionStream(m->stream)};
    }
    if (const auto* m = std::get_if<C::UnsupportedStream>(&message)) {
        return R::UnsupportedStream{sessionStream(m->stream)};
    }
    if (const auto* m = std::get_if<C::Refused>(&message)) {
        return R::Refused{m->refusal};
    }
    if (const auto* m = std::get_if<C::TimeProbe>(&message)) {
        return R::TimeProbeAsked{m->probe};
    }
    if (const auto* m = std::get_if<C::ClockSampled>(&message)) {
        return R::ClockSampled{m->sample};
    }
    if (const auto* m = std::get_if<C::CursorPositioned>(&message)) {
        return R::CursorMoved{m->sequence, m->presence, m->sampledAt};
    }
    if (const auto* m = std::get_if<C::PowerRequested>(&message)) {
        return R::PowerRequested{m->cause};
    }
    if (const auto* m = std::get_if<C::Notice>(&message)) {
        return R::Notice{m->notice};
    }
    if (const auto* m = std::get_if<C::ComputerLocked>(&message)) {
        return R::ComputerLocked{m->locked};
    }
    if (const auto* m = std::get_if<C::PermissionWithdrawn>(&message)) {
        return R::PermissionWithdrawn{m->prompt};
    }
    if (const auto* m = std::get_if<C::DesktopControlRequested>(&message)) {
        return R::DesktopControlRequested{m->active};
    }
    if (const auto* m = std::get_if<C::DesktopInput>(&message)) {
        return R::DesktopInput{m->events};
    }
    if (std::holds_alternative<C::MicrophonePermissionRequested>(message)) {
        return R::MicrophonePermissionRequested{};
    }
    if (std::holds_alternative<C::CameraPermissionRequested>(message)) {
        return R::CameraPermissionRequested{};
    }
    if (const auto* m = std::get_if<C::CameraFormatRequested>(&message)) {
        return R::CameraFormatRequested{m->format};
    }
    if (std::holds_alternative<C::CameraPictureRequested>(message)) {
        return R::CameraPictureRequested{};
    }
    if (std::holds_alternative<C::AppCloseRequested>(message)) {
        return R::AppCloseRequested{};
    }
    if (const auto* m = std::get_if<C::SpeedTestStart>(&message)) {
        return R::SpeedTestStarted{m->start};
    }
    if (const auto* m = std::get_if<C::SpeedTestCancel>(&message)) {
        return R::SpeedTestCancelled{m->cancel.test};
    }
    if (const auto* m = std::get_if<C::HealthBeat>(&message)) {
        return R::HealthBeat{m->beat};
    }
    if (const auto* m = std::get_if<C::SoundVolumeRequested>(&message)) {
        return R::SoundVolumeRequested{m->volume};
    }
    if (const auto* m = std::get_if<C::KeyboardMouseState>(&message)) {
        return R::KeyboardMouseStated{m->status};
    }
    if (std::holds_alternative<C::ProtocolViolation>(message)) {
        return R::ProtocolViolation{};
    }
    return R::Ignored{};
}
} // namespace

session::MessageFromComputer HandshakeOfConnection::receive(const wire::ControlMessage& message, MonotonicInstant at) {
    last_ = handshake_.receive(message, at);
    return sessionReading(last_);
}

std::optional<DisplaySessionEvent> HandshakeOfConnection::sessionEvent(const session::MessageFromComputer&) const {
    return handshake_.sessionEvent(last_);
}

wire::ControlMessage HandshakeOfConnection::notice(PeerFarewell farewell) const {
    return handshake_.notice(PeerNotice::of(farewell));
}

std::optional<wire::ControlMessage> HandshakeOfConnection::statement(const DisplayPanel& panel) {
    const DisplayHandshake before = handshake_;
    std::optional<BC7Offer> bc7;
    if (bc7_ && handshake_.computer) {
        bc7 = bc7_(handshake_.computer->peer.installationID, panel);
    }
    auto message = handshake_.statement(panel, formatOffers_, bc7);
    if (message) {
        beforeStatement_.insert_or_assign(message->kind(), before);
    }
    return message;
}

std::optional<wire::ControlMessage> HandshakeOfConnection::volumeStatement(const DisplayVolumeReport& report) {
    const DisplayHandshake before = handshake_;
    auto message = handshake_.volumeStatement(report);
    if (message) {
        beforeStatement_.insert_or_assign(message->kind(), before);
    }
    return message;
}

std::optional<wire::ControlMessage> HandshakeOfConnection::filesStatement(bool sharing) {
    const DisplayHandshake before = handshake_;
    auto message = handshake_.filesStatement(sharing);
    if (message) {
        beforeStatement_.insert_or_assign(message->kind(), before);
    }
    return message;
}

std::optional<wire::ControlMessage> HandshakeOfConnection::soundStatement(const DisplaySoundState& state) {
    const DisplayHandshake before = handshake_;
    auto message = handshake_.soundStatement(state);
    if (message) {
        beforeStatement_.insert_or_assign(message->kind(), before);
    }
    return message;
}

std::optional<wire::ControlMessage> HandshakeOfConnection::microphoneStatement(DisplayMicrophoneAvailability availability,
                                                                            bool holdsPicture) {
    return recorded([&](DisplayHandshake& h) { return h.microphoneStatement(availability, holdsPicture); });
}

std::optional<wire::ControlMessage> HandshakeOfConnection::cameraStatement(const DisplayCameraAvailability& availability,
                                                                        bool holdsPicture) {
    return recorded([&](DisplayHandshake& h) { return h.cameraStatement(availability, holdsPicture); });
}

std::optional<wire::ControlMessage> HandshakeOfConnection::wakeAddressesStatement(
    const std::vector<HardwareAddress>& addresses, std::optional<std::uint16_t> wakePort) {
    return recorded([&](DisplayHandshake& h) { return h.wakeAddressesStatement(addresses, wakePort); });
}

std::optional<wire::ControlMessage> HandshakeOfConnection::placementStatement(StagePlacement placement) {
    return recorded([&](DisplayHandshake& h) { return h.placementStatement(placement); });
}

void HandshakeOfConnection::statementNotSent(wire::MessageKind kind) {
    if (const auto found = beforeStatement_.find(kind); found != beforeStatement_.end()) {
        handshake_.restoreStatement(kind, found->second);
        beforeStatement_.erase(found);
    }
}

session::SharedFeatures HandshakeOfConnection::shares() const {
    session::SharedFeatures features;
    features.keyboardMouse = handshake_.sharesKeyboardMouse;
    features.desktopControl = handshake_.sharesDesktopControl;
    features.pictureInPicture = handshake_.sharesPictureInPicture;
    features.camera = handshake_.sharesCamera;
    features.microphone = handshake_.sharesMicrophone;
    features.sound = handshake_.sharesSound;
    features.clipboard = handshake_.sharesClipboard;
    features.secureScreen = handshake_.sharesSecureScreen;
    features.closeApp = handshake_.sharesCloseApp;
    features.power = handshake_.sharesPower;
    return features;
}

std::optional<std::uint32_t> HandshakeOfConnection::statedFrameLimit() const {
    if (!handshake_.stated) {
        return std::nullopt;
    }
    return ConnectionFrameLimit::limit(handshake_.stated->formats, handshake_.stated->bc7);
}

std::optional<std::pair<LinkKind, LinkKind>> HandshakeOfConnection::linkViews() const {
    if (!handshake_.computer) {
        return std::nullopt;
    }
    return std::pair(handshake_.linkView, handshake_.computer->linkView);
}

} // namespace ov
