#pragma once

#include "transport/admission/FilesHandshake.h"
#include "wire/framing/ConnectionPreamble.h"

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

class SealedChannel;
class SessionPeer;

/// A further connection of a sealed-data session that must prove the join keys.
struct JoinChallenge {
    std::shared_ptr<SessionPeer> peer;
    std::vector<std::uint8_t> answer; ///< the join answer preamble, sent before the proof is read
    std::shared_ptr<SealedChannel> sealing;
};

/// A sealed files connection that must prove the computer key its session admitted.
struct FilesChallenge {
    wire::ConnectionPreamble preamble;
    std::shared_ptr<SessionPeer> peer;
    DisplayFilesSession handshake;
    std::shared_ptr<SealedChannel> sealing;
};

/// The verdict on a newcomer's complete preamble.
struct PreambleVetting {
    struct Admit {
        wire::ConnectionPreamble preamble;
    };
    struct Join {
        wire::ConnectionPreamble preamble;
        JoinChallenge challenge;
    };
    struct Files {
        FilesChallenge challenge;
    };
    /// Not acceptable: counts against the source as silent or invalid.
    struct Refuse {};
    /// Well-formed, but not taken now: does not count against the source. `reason` (a fixed
    /// text) says why, for the log.
    struct Decline {
        std::string_view reason;
    };

    std::variant<Admit, Join, Files, Refuse, Decline> value;
};

} // namespace ov
