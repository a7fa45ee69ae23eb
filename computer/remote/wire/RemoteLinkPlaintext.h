#pragma once

#include "computer/remote/wire/RemoteLinkEndpoint.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace ov::wire {

enum class RemoteLinkFrameType : std::uint8_t {
    pad = 0,
    stream = 1,
    ping = 2,
    pong = 3,
    candidates = 4,
    streamEnd = 5,
    streamReset = 6,
    close = 7,
    paired = 8,
};

/// One frame of a data packet's plaintext: stream bytes, path pings and pongs, address candidates,
/// stream end and reset, close, paired.
struct RemoteLinkFrame {
    struct Stream {
        std::vector<std::uint8_t> segments;
        bool operator==(const Stream&) const = default;
    };
    struct Ping {
        std::uint64_t nonce = 0;
        bool isActivePath = false;
        bool operator==(const Ping&) const = default;
    };
    struct Pong {
        std::uint64_t nonce = 0;
        RemoteLinkEndpoint source;
        bool operator==(const Pong&) const = default;
    };
    struct Candidates {
        std::vector<RemoteLinkCandidate> candidates;
        bool operator==(const Candidates&) const = default;
    };
    struct StreamEnd {
        std::uint32_t stream = 0;
        bool operator==(const StreamEnd&) const = default;
    };
    struct StreamReset {
        std::uint32_t stream = 0;
        bool operator==(const StreamReset&) const = default;
    };
    struct Close {
        RemoteLinkCloseCode code = RemoteLinkCloseCode::ended;
        bool operator==(const Close&) const = default;
    };
    struct Paired {
        bool operator==(const Paired&) const = default;
    };

    std::variant<Stream, Ping, Pong, Candidates, StreamEnd, StreamReset, Close, Paired> value;

    bool operator==(const RemoteLinkFrame&) const = default;
};

/// The plaintext of a data packet: its frames one after another, then zero padding. Plaintexts
/// under 256 bytes are padded to a multiple of 64 so their length tells little; none exceeds 1,196
/// bytes. Decoding refuses anything else whole: a wrong length, non-zero padding, an unknown frame
/// or a frame cut short.
namespace RemoteLinkPlaintext {

inline constexpr std::size_t streamFrameOverhead = 3;

std::size_t paddedLength(std::ptrdiff_t length) noexcept;
std::vector<std::uint8_t> encode(const std::vector<RemoteLinkFrame>& frames);
std::vector<RemoteLinkFrame> decode(std::span<const std::uint8_t> plaintext);

}  // namespace RemoteLinkPlaintext

}  // namespace ov::wire
