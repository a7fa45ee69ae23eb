/*
 * Adapts one `DisplayHandshake` to the interface a session works with. `receive` advances the
 * handshake with a wire message, keeps the result in `last_` and returns it translated by
 * `sessionReading`; `sessionEvent` then answers from `last_`. Methods that make a statement first
 * copy the handshake and, when a message comes out, store that copy under the message's kind, for
 * `statementNotSent` to put back. The remaining methods read from the handshake without changing
 * it.
 */
#include "application/session/HandshakeOfConnection.h"

#include "application/handshake/ConnectionFrameLimit.h"
#include "core/common/Overloaded.h"

namespace ov {

namespace {
namespace C = FromComputer;
namespace R = session::Reading;

session::AnnouncedStream sessionStream(const AnnouncedStream& stream) {
    // Clamped before narrowing, because the cast alone would keep only the low eight bits. A count
    // of 0 becomes 1 and 40 becomes 16; 257, which the cast would turn into 1, becomes 16 too.
    const auto streams = std::clamp<std::int64_t>(stream.videoStreams, 1, 16);
    return session::AnnouncedStream{stream.generation, static_cast<std::uint8_t>(streams), stream.profile};
}

session::MessageFromComputer sessionReading(const MessageFromComputer& message) {
    // There is no catch-all lambda, so a kind added to the handshake's variant fails to compile
    // until it gets a reading here.
    return std::visit(
        Overloaded{
            [](const C::Greeted& m) -> session::MessageFromComputer { return R::Greeted{m.facts}; },
            [](const C::StreamAnnounced& m) -> session::MessageFromComputer {
                return R::StreamAnnounced{sessionStream(m.stream)};
            },
            [](const C::UnsupportedStream& m) -> session::MessageFromComputer {
                return R::UnsupportedStream{sessionStream(m.stream)};
            },
            [](const C::Refused& m) -> session::MessageFromComputer { return R::Refused{m.refusal}; },
            [](const C::TimeProbe& m) -> session::MessageFromComputer { return R::TimeProbeAsked{m.probe}; },
            [](const C::ClockSampled& m) -> session::MessageFromComputer { return R::ClockSampled{m.sample}; },
            [](const C::CursorPositioned& m) -> session::MessageFromComputer {
                return R::CursorMoved{m.sequence, m.presence, m.sampledAt};
            },
            [](const C::PowerRequested& m) -> session::MessageFromComputer { return R::PowerRequested{m.cause}; },
            [](const C::Notice& m) -> session::MessageFromComputer { return R::Notice{m.notice}; },
            [](const C::ComputerLocked& m) -> session::MessageFromComputer { return R::ComputerLocked{m.locked}; },
            [](const C::PermissionWithdrawn& m) -> session::MessageFromComputer {
                return R::PermissionWithdrawn{m.prompt};
            },
            [](const C::DesktopControlRequested& m) -> session::MessageFromComputer {
                return R::DesktopControlRequested{m.active};
            },
            [](const C::DesktopInput& m) -> session::MessageFromComputer { return R::DesktopInput{m.events}; },
            [](const C::MicrophonePermissionRequested&) -> session::MessageFromComputer {
                return R::MicrophonePermissionRequested{};
            },
            [](const C::CameraPermissionRequested&) -> session::MessageFromComputer {
                return R::CameraPermissionRequested{};
            },
            [](const C::CameraFormatRequested& m) -> session::MessageFromComputer {
                return R::CameraFormatRequested{m.format};
            },
            [](const C::CameraPictureRequested&) -> session::MessageFromComputer {
                return R::CameraPictureRequested{};
            },
            [](const C::AppCloseRequested&) -> session::MessageFromComputer { return R::AppCloseRequested{}; },
            [](const C::SpeedTestStart& m) -> session::MessageFromComputer { return R::SpeedTestStarted{m.start}; },
            [](const C::SpeedTestCancel& m) -> session::MessageFromComputer {
                return R::SpeedTestCancelled{m.cancel.test};
            },
            [](const C::HealthBeat& m) -> session::MessageFromComputer { return R::HealthBeat{m.beat}; },
            [](const C::SoundVolumeRequested& m) -> session::MessageFromComputer {
                return R::SoundVolumeRequested{m.volume};
            },
            [](const C::KeyboardMouseState& m) -> session::MessageFromComputer {
                return R::KeyboardMouseStated{m.status};
            },
            [](const C::CursorImaged& m) -> session::MessageFromComputer { return R::CursorImaged{m.image}; },
            [](const C::OverlayVisibility& m) -> session::MessageFromComputer {
                return R::OverlayVisibility{m.visible};
            },
            [](const C::BrightnessRequested& m) -> session::MessageFromComputer {
                return R::BrightnessRequested{m.level};
            },
            [](const C::PlacementRequested& m) -> session::MessageFromComputer {
                return R::PlacementRequested{m.placement};
            },
            [](const C::SessionSettings& m) -> session::MessageFromComputer {
                return R::SessionSettings{m.settings};
            },
            [](const C::TextFocus& m) -> session::MessageFromComputer { return R::TextFocus{m.report}; },
            [](const C::RemoteScreens& m) -> session::MessageFromComputer { return R::RemoteScreens{m.list}; },
            [](const C::ComputerWakeAddresses& m) -> session::MessageFromComputer {
                return R::ComputerWakeAddresses{m.addresses, m.wakePort, m.hosts};
            },
            [](const C::ProtocolViolation&) -> session::MessageFromComputer { return R::ProtocolViolation{}; },
            [](const C::Ignored&) -> session::MessageFromComputer { return R::Ignored{}; },
        },
        message);
}
} // namespace

session::MessageFromComputer HandshakeOfConnection::receive(const wire::ControlMessage& message, MonotonicInstant at) {
    // The handshake takes the message first, since the session's reading is translated from its
    // result. `last_` keeps the untranslated result because translation loses detail, such as a
    // stream count above 16.
    last_ = handshake_.receive(message, at);
    return sessionReading(last_);
}

// The argument is ignored: the event belongs to whatever `receive` handled last, so asking about
// an older reading gives the newer one's event. Before the first `receive`, `last_` is `Ignored`.
std::optional<DisplaySessionEvent> HandshakeOfConnection::sessionEvent(const session::MessageFromComputer&) const {
    return handshake_.sessionEvent(last_);
}

wire::ControlMessage HandshakeOfConnection::notice(PeerFarewell farewell) const {
    return handshake_.notice(PeerNotice::of(farewell));
}

std::optional<wire::ControlMessage> HandshakeOfConnection::statement(const DisplayPanel& panel) {
    // Copied ahead of the call that makes the statement, which may change the handshake; a copy
    // taken afterwards could not undo it.
    const DisplayHandshake before = handshake_;
    std::optional<BC7Offer> bc7;
    // The block-video offer depends on which computer is asking, so until the handshake knows the
    // computer the callback is not called and `bc7` stays empty.
    if (bc7_ && handshake_.computer) {
        bc7 = bc7_(handshake_.computer->peer.installationID, panel);
    }
    // Calling an empty `std::function` throws, so a missing callback becomes an empty list
    // instead.
    const std::vector<FormatOffer> offers = formatOffers_ ? formatOffers_() : std::vector<FormatOffer>{};
    auto message = handshake_.statement(panel, offers, bc7);
    // Without a message there is nothing that could fail to be sent, so no copy is kept. Otherwise
    // the copy replaces the previous one of the same kind: after two such statements in a row only
    // the second can be taken back, which leaves the first standing.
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
    // The lambda gets `handshake_` itself, not the copy, so the statement's effect stays unless it
    // is taken back.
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

// Takes a statement back after its message could not be sent. The copy covers the whole handshake,
// which `receive` or other statements may have advanced since, so it goes to `restoreStatement`
// together with the kind instead of being assigned over `handshake_`. A kind with no copy kept
// changes nothing.
void HandshakeOfConnection::statementNotSent(wire::MessageKind kind) {
    if (const auto found = beforeStatement_.find(kind); found != beforeStatement_.end()) {
        handshake_.restoreStatement(kind, found->second);
        // A copy serves once; a second report for the same kind finds nothing until another
        // statement of that kind is made.
        beforeStatement_.erase(found);
    }
}

// Returns the flags as they stand now. A message received later does not alter the returned copy,
// so callers have to ask again once the handshake has moved on.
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
    features.touch = handshake_.sharesTouch;
    features.remote = handshake_.sharesRemote;
    return features;
}

std::optional<std::uint32_t> HandshakeOfConnection::statedFrameLimit() const {
    if (!handshake_.stated) {
        return std::nullopt;
    }
    // Derived from the formats and block-video offer that were stated, not from what the offer
    // callbacks would return now, so the limit goes with what the handshake recorded as said.
    return ConnectionFrameLimit::limit(handshake_.stated->formats, handshake_.stated->bc7);
}

std::optional<std::pair<LinkKind, LinkKind>> HandshakeOfConnection::linkViews() const {
    if (!handshake_.computer) {
        return std::nullopt;
    }
    // Both halves have the same type, so the order matters: this handshake's own view comes first,
    // the computer's second.
    return std::pair(handshake_.linkView, handshake_.computer->linkView);
}

} // namespace ov
