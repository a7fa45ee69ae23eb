#pragma once

#include "application/registry/RoutedSession.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ov {

/// Holds one greeted connection's inputs while the registry decides which session takes it, then
/// forwards them. Submitting and delivering share one lock, so inputs submitted while the buffer
/// is replayed wait and follow the replayed ones: none is lost or reordered. Once routed to no
/// session, every input is dropped. Callable from any task.
class RoutingInbox {
public:
    /// Inputs held at most while routing is decided. A computer waiting for the user to let it join
    /// may wait long; one that keeps sending meanwhile is not buffered without end.
    static constexpr std::size_t maximumBuffered = 1024;

    /// False when the input could not be held because the buffer is full; the end of the
    /// connection is always held.
    bool submit(RoutedSessionInput input);
    /// Replays what was buffered into `session` (dropping it when there is none) and forwards
    /// everything later there. Only the first call counts.
    void deliver(std::shared_ptr<RoutedSession> session);

    bool isRouted() const;
    std::size_t bufferedCount() const;

private:
    mutable std::mutex mutex_;
    bool routed_ = false;
    std::vector<RoutedSessionInput> buffered_;
    std::shared_ptr<RoutedSession> session_;
};

} // namespace ov
