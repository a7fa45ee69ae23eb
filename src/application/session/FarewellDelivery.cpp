#include "application/session/FarewellDelivery.h"

#include "core/concurrency/Task.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

FarewellDelivery::FarewellDelivery(const wire::ControlMessage& message, PeerConnection& connection)
    : processed_(std::make_shared<AsyncQueue<bool>>()) {
    connection.sendFinal(message, [feeder = processed_->feeder()] { feeder.close(); });
}

asio::awaitable<void> FarewellDelivery::wait(MonotonicInstant deadline, ClockService& clock,
                                             asio::any_io_executor executor) const {
    // The deadline and the write meet in one queue: whichever comes first ends the wait. The
    // sleeper is cancelled as this frame unwinds.
    const Task<void> deadlineSleeper =
        spawnTask(executor, [&clock, deadline, feeder = processed_->feeder()]() -> asio::awaitable<void> {
            co_await clock.sleep(deadline);
            feeder.push(true);
        });
    std::error_code error;
    [[maybe_unused]] auto value = co_await processed_->next(asio::redirect_error(asio::use_awaitable, error));
}

} // namespace ov
