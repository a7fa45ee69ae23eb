#pragma once

#include "core/identity/Identifier.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/crypto/Crypto.h"
#include "transport/sealing/KeySchedule.h"
#include "wire/control/ProtocolVersions.h"
#include "wire/framing/ChannelKind.h"
#include "wire/framing/SessionToken.h"

#include <optional>
#include <span>
#include <vector>

namespace ov::computer {

/// What a computer knows once the display's signed session answer checked out.
struct ComputerSession {
    SessionSecret secret;
    TrafficKeys controlKeys; ///< computer side
    PeerIdentityKey displayKey;
    InstallationID displayInstallation;
};

/// The computer's side of the session handshake: a fresh X25519 key in a session offer, then the
/// check of the display's signed answer and the same key schedule with the roles reversed.
class SessionOffer {
public:
    SessionOffer(wire::SessionToken token, bool sealsData, wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild());

    const std::vector<std::uint8_t>& preamble() const noexcept { return preamble_; }
    /// Throws `SealingFailure`: `unexpectedPreamble` (not a control session answer),
    /// `invalidSignature`, `identityChanged` (the answer's key differs from `pinnedKey`),
    /// `invalidPeerKey`.
    ComputerSession verify(std::span<const std::uint8_t> answerPreamble,
                           const std::optional<PeerIdentityKey>& pinnedKey = std::nullopt) const;

private:
    std::vector<std::uint8_t> preamble_;
    crypto::X25519KeyPair ephemeral_;
};

/// The computer's side of a join: a fresh nonce in a join offer for one of the session's further
/// connections, then the joined connection's keys from the display's answer.
class JoinOffer {
public:
    JoinOffer(wire::SessionToken token, wire::ChannelKind channel,
              wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild());

    const std::vector<std::uint8_t>& preamble() const noexcept { return preamble_; }
    /// Throws `SealingFailure(unexpectedPreamble)` for anything but a join answer on this channel.
    TrafficKeys keys(std::span<const std::uint8_t> answerPreamble, const SessionSecret& secret) const;

private:
    std::vector<std::uint8_t> preamble_;
    wire::ChannelKind channel_;
};

} // namespace ov::computer
