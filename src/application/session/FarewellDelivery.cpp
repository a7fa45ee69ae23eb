/*
 * Turns the callback of `sendFinal` into something a coroutine can await: the constructor starts
 * the write, and `wait` takes the first outcome from the queue that the callback and the deadline
 * both feed.
 */
#include "application/session/FarewellDelivery.h"

#include "core/concurrency/Task.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

FarewellDelivery::FarewellDelivery(const wire::ControlMessage& message, PeerConnection& connection)
    : kind_(message.kind()) {
    // The callback owns a feeder instead of reaching through `this`, so answering does not touch
    // the object's other members.
    connection.sendFinal(message, [feeder = processed_.feeder()](std::optional<ChannelFailure> failure) {
        feeder.push(failure ? Outcome{Outcome::Kind::failed, failure->logText} : Outcome{Outcome::Kind::written, {}});
        feeder.close();
    });
}

asio::awaitable<FarewellDelivery::Outcome> FarewellDelivery::wait(MonotonicInstant deadline, ClockService& clock,
                                                                  asio::any_io_executor executor) const {
    // The deadline and the write meet in one queue: whichever comes first ends the wait. The
    // sleeper is cancelled as this frame unwinds.
    const Task<void> deadlineSleeper =
        spawnTask(executor, [&clock, deadline, feeder = processed_.feeder()]() -> asio::awaitable<void> {
            co_await clock.sleep(deadline);
            feeder.push(Outcome{Outcome::Kind::late, {}});
        });
    std::error_code error;
    auto first = co_await processed_.next(asio::redirect_error(asio::use_awaitable, error));
    // `redirect_error` puts a failed wait into `error` instead of throwing. That, like a queue
    // that ended empty, counts as `late`, since nothing showed the farewell was written.
    if (error || !first) {
        co_return Outcome{Outcome::Kind::late, {}};
    }
    co_return std::move(*first);
}

} // namespace ov
