#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ClockService.h"
#include "ports/connection/PeerConnection.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>

namespace ov {

/// A farewell sent as a connection's final message, and the means to wait until the connection has
/// written it. Made only when the send was taken; waiting never takes longer than its deadline.
class FarewellDelivery {
public:
    /// Sends `message` with `sendFinal`; throws the send's `ControlSendFailure`.
    FarewellDelivery(const wire::ControlMessage& message, PeerConnection& connection);

    /// Returns when the farewell was written or `deadline` passed on `clock`, whichever is first.
    /// Call once.
    asio::awaitable<void> wait(MonotonicInstant deadline, ClockService& clock, asio::any_io_executor executor) const;

private:
    std::shared_ptr<AsyncQueue<bool>> processed_;
};

} // namespace ov
