#pragma once

#include "application/handshake/DisplayHandshake.h"
#include "application/session/SessionHandshake.h"
#include "core/format/FormatOffer.h"

#include <functional>
#include <map>
#include <vector>

namespace ov {

/// A connection's display handshake as its session uses it: the computer's messages read into the
/// session's vocabulary, the farewell and panel statements, and the agreed features. The session
/// asks for the event of a reading right after making it, so the reading kept is the last one.
class HandshakeOfConnection final : public session::SessionHandshake {
public:
    /// The display's picture format offers as they are now; an empty one offers none.
    using FormatOffers = std::function<std::vector<FormatOffer>()>;
    /// This display's block-video offer to one computer on a panel; none when it offers none.
    using BC7Share = std::function<std::optional<BC7Offer>(const InstallationID& computer, const DisplayPanel& panel)>;

    /// Each statement of a panel asks `formatOffers` for the display's format offers, and `bc7` (when
    /// given) for the block-video offer, at that moment: offers read any earlier may be ones the
    /// decoders' measurement has withdrawn since, which the display's assemblers would then refuse.
    HandshakeOfConnection(DisplayHandshake handshake, FormatOffers formatOffers, BC7Share bc7 = nullptr)
        : handshake_(std::move(handshake)), formatOffers_(std::move(formatOffers)), bc7_(std::move(bc7)) {}

    session::MessageFromComputer receive(const wire::ControlMessage& message, MonotonicInstant at) override;
    std::optional<DisplaySessionEvent> sessionEvent(const session::MessageFromComputer& reading) const override;
    wire::ControlMessage notice(PeerFarewell farewell) const override;
    std::optional<wire::ControlMessage> statement(const DisplayPanel& panel) override;
    std::optional<wire::ControlMessage> soundStatement(const DisplaySoundState& state) override;
    std::optional<wire::ControlMessage> volumeStatement(const DisplayVolumeReport& report) override;
    std::optional<wire::ControlMessage> filesStatement(bool sharing) override;
    std::optional<wire::ControlMessage> microphoneStatement(DisplayMicrophoneAvailability availability,
                                                            bool holdsPicture) override;
    std::optional<wire::ControlMessage> cameraStatement(const DisplayCameraAvailability& availability,
                                                        bool holdsPicture) override;
    std::optional<wire::ControlMessage> wakeAddressesStatement(const std::vector<HardwareAddress>& addresses,
                                                               std::optional<std::uint16_t> wakePort) override;
    std::optional<wire::ControlMessage> placementStatement(StagePlacement placement) override;
    void statementNotSent(wire::MessageKind kind) override;
    bool hasStated() const override { return handshake_.hasStatedGreeting(); }
    bool isComputerAccepted() const override { return handshake_.isComputerAccepted(); }
    session::SharedFeatures shares() const override;
    SoundCoding soundCoding() const override { return handshake_.soundCoding; }
    bool computerTakesCapsLockKey() const override { return handshake_.computerTakesCapsLockKey; }
    bool isComputerInSetup() const override { return handshake_.isComputerInSetup; }
    std::optional<ComputerFacts> computer() const override { return handshake_.computer; }
    std::optional<PeerIdentityKey> computerFilesKey() const override { return handshake_.computerFilesKey; }
    std::optional<PeerIdentityKey> computerStatedKey() const override { return handshake_.computerStatedKey; }
    std::optional<std::pair<LinkKind, LinkKind>> linkViews() const override;
    std::optional<wire::WireSleepReason> computerSleepReason() const override {
        return handshake_.computerSleepReason;
    }
    wire::ControlMessage incompatibleRefusal() const override { return handshake_.incompatibilityRefusal(); }
    bool refusesOnlyForBeingPlain() const override { return handshake_.refusesOnlyForBeingPlain(); }
    wire::ControlMessage unsupportedStreamRefusal() const override { return handshake_.unsupportedStreamRefusal(); }
    std::optional<wire::WireTileLimits> tileLimits() const override { return handshake_.offers.tileLimits; }
    std::optional<std::uint32_t> statedFrameLimit() const override;
    void pictureShown(CaptureGeneration generation) override { handshake_.glass.pictureShown(generation); }

    const DisplayHandshake& handshake() const noexcept { return handshake_; }

private:
    /// Makes a statement through `make`, keeping the handshake as it was so that it can be taken back.
    template <class Make>
    std::optional<wire::ControlMessage> recorded(Make make) {
        const DisplayHandshake before = handshake_;
        auto message = make(handshake_);
        if (message) {
            beforeStatement_.insert_or_assign(message->kind(), before);
        }
        return message;
    }

    DisplayHandshake handshake_;
    FormatOffers formatOffers_;
    BC7Share bc7_;
    MessageFromComputer last_ = FromComputer::Ignored{};
    /// The handshake as it was before each kind's last statement, to take a statement back.
    std::map<wire::MessageKind, DisplayHandshake> beforeStatement_;
};

} // namespace ov
