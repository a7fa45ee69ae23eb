#pragma once

#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/MainQueue.h"

#include <memory>
#include <utility>

namespace ov::presentation {

/// Follows a facade's snapshots on the main thread: every snapshot the publisher sends (the current
/// one at once, then each change) is posted to `main` and handed to `handler` there, in order. The
/// returned subscription ends the observation; a delivery already posted is then dropped, so the
/// handler is never called after the cancel.
template <class Snapshot, class Handler>
[[nodiscard]] SnapshotSubscription observeSnapshots(const SnapshotPublisher<Snapshot>& snapshots, MainQueue& main,
                                                    Handler handler) {
    auto alive = std::make_shared<bool>(true);
    auto shared = std::make_shared<Handler>(std::move(handler));
    auto inner =
        std::make_shared<SnapshotSubscription>(snapshots.subscribe([alive, shared, &main](const Snapshot& snapshot) {
            main.post([alive, shared, snapshot] {
                if (*alive) {
                    (*shared)(snapshot);
                }
            });
        }));
    return SnapshotSubscription([alive, inner] {
        *alive = false;
        inner->cancel();
    });
}

} // namespace ov::presentation
