/*
 * Folds a stream of waiting-screen progress into a stream of running evidence, on a detached task
 * that ends when either stream does.
 */
#include "application/settings/PermissionsSettingsSnapshot.h"

#include "core/concurrency/Task.h"

#include <asio/use_awaitable.hpp>

namespace ov {

AsyncQueue<LocalNetworkEvidence> LocalNetworkEvidence::following(const asio::any_io_executor& executor,
                                                                  AsyncQueue<OnboardingWaitingProgress> progress) {
    AsyncQueue<LocalNetworkEvidence> evidence(StreamBuffering::unbounded());
    // Closing the progress stream ends the follower once the consumer has gone.
    evidence.feeder().onTermination([progress = progress.feeder()] { progress.close(); });
    spawnTask(executor, [progress = std::move(progress), out = evidence.feeder()]() mutable -> asio::awaitable<void> {
        // Starts with nothing seen; confirmation then lasts, while denial follows the newest
        // progress value alone.
        LocalNetworkEvidence sofar;
        while (auto next = co_await progress.next(asio::use_awaitable)) {
            sofar = after(sofar, *next);
            if (out.push(sofar) == QueuePush::closed) {
                break;
            }
        }
        // Reached on both ways out of the loop, so a consumer sees the end of the stream instead
        // of waiting on.
        out.close();
    }).release();
    return evidence;
}

} // namespace ov
