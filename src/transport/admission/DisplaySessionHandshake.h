#pragma once

#include "transport/sealing/KeySchedule.h"
#include "wire/control/ProtocolVersions.h"

#include <optional>
#include <span>
#include <vector>

namespace ov {

class DisplayIdentity;

/// What a session handshake leaves: the session's secret, the control connection's keys (display
/// side) and whether the computer asked that the session's other connections be sealed too.
struct EstablishedSession {
    SessionSecret secret;
    TrafficKeys controlKeys;
    bool sealsData = false;

    /// The secret that the session's further connections must prove through a join; none when
    /// only the control connection is sealed.
    std::optional<SessionSecret> joinSecret() const {
        return sealsData ? std::optional<SessionSecret>(secret) : std::nullopt;
    }
};

/// The display's side of the key agreement that seals a control connection: a fresh X25519 key
/// per connection, a transcript over the offer and the unsigned answer, the answer signed by this
/// machine's identity.
struct DisplaySessionHandshake {
    struct Result {
        std::vector<std::uint8_t> answer; ///< the 176-byte answer preamble
        EstablishedSession session;
    };
    /// Throws `SealingFailure`: `unexpectedPreamble`, `invalidPeerKey`, `cipherFailed`, `unusableIdentity`.
    static Result answer(std::span<const std::uint8_t> offerPreamble, const DisplayIdentity& identity,
                         wire::ProtocolVersions versions);
};

} // namespace ov
