#include "application/session/FarewellDelivery.h"

#include "core/concurrency/Task.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

FarewellDelivery::FarewellDelivery(const wire::ControlMessage& message, PeerConnection& connection)
    : processed_(std::make_shared<AsyncQueue<bool>>()), kind_(message.kind()) {
    connection.sendFinal(message, [feeder = processed_->feeder()] {
        feeder.push(true);
        feeder.close();
    });
}

asio::awaitable<bool> FarewellDelivery::wait(MonotonicInstant deadline, ClockService& clock,
                                             asio::any_io_executor executor) const {
    // The deadline and the write meet in one queue: whichever comes first ends the wait. The
    // sleeper is cancelled as this frame unwinds.
    const Task<void> deadlineSleeper =
        spawnTask(executor, [&clock, deadline, feeder = processed_->feeder()]() -> asio::awaitable<void> {
            co_await clock.sleep(deadline);
            feeder.push(false);
        });
    std::error_code error;
    const auto first = co_await processed_->next(asio::redirect_error(asio::use_awaitable, error));
    co_return !error && first.value_or(false);
}

} // namespace ov
