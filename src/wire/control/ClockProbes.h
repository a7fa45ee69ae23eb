#pragma once

#include <cstdint>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// A clock probe; either end sends one and the other answers with a `TimeReply`.
/// Times are the sender's own uptime clock in nanoseconds.
struct TimeProbe {
    static constexpr MessageKind kind = MessageKind::timeProbe;

    std::uint32_t probe = 0;
    std::uint64_t sent = 0;

    void write(ObjectFields& fields) const;
    static TimeProbe read(FieldReader& reader);
    friend bool operator==(const TimeProbe&, const TimeProbe&) = default;
};

/// The answer to one probe: the probe's number and send time copied back, and the
/// answerer's own clock when the probe arrived and when the reply left.
struct TimeReply {
    static constexpr MessageKind kind = MessageKind::timeReply;

    std::uint32_t probe = 0;
    std::uint64_t probeSent = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    /// The reply to `probe` from two readings of the answerer's clock. The later reading
    /// goes out as `sent`, so the reply is never refused when the readings come out of order.
    static TimeReply answering(const TimeProbe& probe, std::uint64_t received, std::uint64_t sent) noexcept;

    void write(ObjectFields& fields) const;
    /// Fails with `valueOutOfRange` for "sent" when it is below "received".
    static TimeReply read(FieldReader& reader);
    friend bool operator==(const TimeReply&, const TimeReply&) = default;
};

}  // namespace ov::wire
