#pragma once

#include "ports/connection/ConnectionClosureCause.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace ov {

class ClipboardChannel;

/// Called on the channel's queue only, in wire order; the end once, after the last message.
class ClipboardChannelOutput {
public:
    virtual ~ClipboardChannelOutput() = default;
    virtual void clipboardChannelDidReceiveMessage(ClipboardChannel& channel, const wire::DecodedClipboardMessage& message) = 0;
    /// The chunk's bytes are valid during the call only.
    virtual void clipboardChannelDidReceiveData(ClipboardChannel& channel, const wire::ClipboardData& chunk) = 0;
    virtual void clipboardChannelDidClose(ClipboardChannel& channel, const ConnectionClosureCause& cause) = 0;
};

/// The clipboard connection of one session: text messages and raw data chunks. A message of a
/// kind the channel does not know is skipped (logged once per kind) and the channel stays open.
class ClipboardChannel {
public:
    virtual ~ClipboardChannel() = default;
    /// The channel's serial queue: every output call and every `processed` closure runs on it.
    virtual asio::any_io_executor queue() const = 0;
    /// Bytes handed to the connection and not yet acknowledged; none when the connection cannot tell.
    virtual std::optional<std::int64_t> unacknowledgedBytes() const = 0;
    /// Starts delivery to that output.
    virtual void attach(std::shared_ptr<ClipboardChannelOutput> output) = 0;
    /// Encodes and sends; does nothing on a closed channel. A message that cannot be encoded is
    /// not sent and closes the channel with `closedByThisDisplay(protocolViolation)`.
    virtual void send(const wire::ClipboardMessage& message) = 0;
    /// Sends a chunk the caller framed, as it is (copied before the call returns); `processed`
    /// runs on the queue once the connection has processed it, also when the write failed and
    /// closed the channel. On a closed channel the bytes are dropped and `processed` never runs.
    virtual void sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) = 0;
    /// Closes with `closedByThisDisplay(sessionEnded)`.
    virtual void close() = 0;
};

} // namespace ov
