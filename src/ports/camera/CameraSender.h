#pragma once

#include "ports/channel/NetworkInterfaceID.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/encoding/FrameSending.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace ov {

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
    virtual void send(OutboundFrame frame) = 0;
    /// Closes with `closedByThisDisplay(sessionEnded)`.
    virtual void close() = 0;
};

/// Whether a frame can go out as a camera frame: its header passes the camera prefix's own
/// checks and its lease holds sections of exactly the lengths the header states.
bool isWellFormedCameraFrame(const OutboundFrame& frame) noexcept;

} // namespace ov

