/*
 * Describes how encoded frames are handed to a video connection and how the result of each comes
 * back. Sending returns at once, and the completion reaches the attached output later on the
 * delivery queue, so the caller learns nothing of success from the send call itself. A completion
 * names its frame by sequence number and holds either timings or a failure. The hashes at the end
 * cover the same members as the equality operators, so a member added to one of these records must
 * be considered there too.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/time/ByteCount.h"
#include "core/time/MonotonicInstant.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/encoding/OutboundFrame.h"

#include <asio/any_io_executor.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

enum class FrameSendFailure { connectionClosed, limitExceeded, malformed };

template <>
struct EnumTokens<FrameSendFailure> {
    // One token for each enumerator, in the order of their declaration.
    static constexpr std::array<std::string_view, 3> tokens{"connectionClosed", "limitExceeded", "malformed"};
};

struct FrameSendTimings {
    MonotonicInstant started;
    MonotonicInstant finished;
    ByteCount bytes;
    friend bool operator==(const FrameSendTimings&, const FrameSendTimings&) = default;
};

/// Sent with its timings, or failed.
struct FrameSendOutcome {
    std::variant<FrameSendTimings, FrameSendFailure> value;

    static FrameSendOutcome sent(FrameSendTimings timings) { return {timings}; }
    static FrameSendOutcome failed(FrameSendFailure failure) { return {failure}; }
    /// The failure; none when sent.
    std::optional<FrameSendFailure> failure() const noexcept {
        // get_if gives null when the variant holds timings, so a sent frame yields no failure,
        // where std::get would throw.
        const auto* failure = std::get_if<FrameSendFailure>(&value);
        return failure ? std::optional(*failure) : std::nullopt;
    }

    friend bool operator==(const FrameSendOutcome&, const FrameSendOutcome&) = default;
};

struct FrameSendCompletion {
    FrameSequenceNumber sequence;
    FrameSendOutcome outcome;
    friend bool operator==(const FrameSendCompletion&, const FrameSendCompletion&) = default;
};

// Declared ahead because the output's callback names the sender, while the sender's attach names
// the output.
class FrameSender;

// The callback receives the sender as well, so one output can serve several senders and still tell
// their completions apart.
class FrameSenderOutput {
public:
    virtual ~FrameSenderOutput() = default;
    /// On the sender's delivery queue, once per frame sent.
    virtual void frameSenderDidComplete(FrameSender& sender, const FrameSendCompletion& completion) = 0;
};

/// Sends a picture stream's encoded frames over one video connection (the computer role's side).
class FrameSender {
public:
    virtual ~FrameSender() = default;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual std::int64_t maximumFramesInFlight() const = 0;
    virtual asio::any_io_executor deliveryQueue() const = 0;
    virtual void attach(std::shared_ptr<FrameSenderOutput> output) = 0;
    /// Returns at once; the completion follows through the output.
    virtual void send(OutboundFrame frame) = 0;
    virtual void close() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::FrameSendFailure> : ov::TokenHash<ov::FrameSendFailure> {};
template <>
struct std::hash<ov::FrameSendTimings> {
    std::size_t operator()(const ov::FrameSendTimings& t) const noexcept {
        return ov::hashValues(t.started, t.finished, t.bytes);
    }
};
// The standard enables a variant's hash only when its alternatives can be hashed, so the outcome's
// hash below depends on this specialization and on the one for FrameSendFailure. The completion's
// hash in turn depends on the outcome's.
template <>
struct std::hash<ov::FrameSendOutcome> {
    std::size_t operator()(const ov::FrameSendOutcome& o) const noexcept {
        return std::hash<std::variant<ov::FrameSendTimings, ov::FrameSendFailure>>{}(o.value);
    }
};
template <>
struct std::hash<ov::FrameSendCompletion> {
    std::size_t operator()(const ov::FrameSendCompletion& c) const noexcept {
        return ov::hashValues(c.sequence, c.outcome);
    }
};
