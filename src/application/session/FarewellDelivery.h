#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ClockService.h"
#include "ports/connection/PeerConnection.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace ov {

/// A farewell sent as a connection's final message, and the means to wait until the connection has
/// written it. Made only when the send was taken; waiting never takes longer than its deadline.
class FarewellDelivery {
public:
    /// How the wait ended.
    struct Outcome {
        enum class Kind { written, failed, late };
        Kind kind = Kind::late;
        /// Why writing failed (`failed` only), for the log.
        std::string failure;

        bool isWritten() const noexcept { return kind == Kind::written; }
    };

    /// Sends `message` with `sendFinal`; throws the send's `ControlSendFailure`.
    FarewellDelivery(const wire::ControlMessage& message, PeerConnection& connection);

    /// Returns when the connection is done with the farewell or `deadline` passed on `clock`,
    /// whichever is first: `written` when its last byte was written in time, `failed` when writing
    /// it failed, `late` when the deadline came first (the farewell may then never reach the
    /// computer). Call once.
    asio::awaitable<Outcome> wait(MonotonicInstant deadline, ClockService& clock, asio::any_io_executor executor) const;

    /// What the farewell said, for log lines.
    wire::MessageKind kind() const noexcept { return kind_; }

private:
    /// The write's answer and the deadline meet here; the write and the deadline sleeper hold feeders.
    mutable AsyncQueue<Outcome> processed_;
    wire::MessageKind kind_;
};

} // namespace ov
