#pragma once

#include "core/time/ByteCount.h"
#include "core/time/MonotonicInstant.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/frame/FrameLease.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace ov::wire {
struct FrameHeader;
}

namespace ov {

enum class FrameSendFailure { connectionClosed, limitExceeded, malformed };

template <>
struct EnumTokens<FrameSendFailure> {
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
    friend bool operator==(const FrameSendOutcome&, const FrameSendOutcome&) = default;
};

struct FrameSendCompletion {
    FrameSequenceNumber sequence;
    FrameSendOutcome outcome;
    friend bool operator==(const FrameSendCompletion&, const FrameSendCompletion&) = default;
};

class CameraSender;

class CameraSenderOutput {
public:
    virtual ~CameraSenderOutput() = default;
    virtual void cameraSenderDidComplete(CameraSender& sender, const FrameSendCompletion& completion) = 0;
    virtual void cameraSenderDidClose(CameraSender& sender, const ConnectionClosureCause& cause) = 0;
};

/// Sends encoded camera frames over one computer's camera connection. `send` copies the bytes and
/// releases the frame's lease before it returns; the completion always follows asynchronously on
/// the delivery queue. A frame sent while `maximumFramesInFlight` are in flight completes with
/// `limitExceeded`.
class CameraSender {
public:
    virtual ~CameraSender() = default;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual std::int64_t maximumFramesInFlight() const = 0;
    virtual void attach(std::shared_ptr<CameraSenderOutput> output, asio::any_io_executor deliveringOn) = 0;
    virtual void send(const wire::FrameHeader& header, std::shared_ptr<FrameLease> lease) = 0;
    /// Closes with `closedByThisMac(sessionEnded)`.
    virtual void close() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::FrameSendFailure> : ov::TokenHash<ov::FrameSendFailure> {};
