#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace ov {

/// The threads worth having for `items` pieces of work when each thread should have at least
/// `leastPerWorker` of them: between 1 and `threads`.
inline std::size_t workersFor(std::size_t items, std::size_t leastPerWorker, int threads) noexcept {
    return std::clamp<std::size_t>(items / std::max<std::size_t>(leastPerWorker, 1), 1,
                                   static_cast<std::size_t>(std::max(threads, 1)));
}

/// Calls `body(worker, i)` for every i in [0, count), the items taken `chunk` at a time by `workers`
/// threads: this one (worker 0) and helpers 1 to workers - 1 started for the call. Returns once every
/// item is done. Each worker number is used by one thread at a time, so per-worker scratch needs no
/// lock.
template <class Body>
void shareOut(std::size_t count, std::size_t chunk, std::size_t workers, const Body& body) {
    chunk = std::max<std::size_t>(chunk, 1);
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>((count + chunk - 1) / chunk, 1));
    std::atomic<std::size_t> next{0};
    const auto work = [&](std::size_t worker) {
        for (;;) {
            const std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= count) {
                return;
            }
            const std::size_t end = std::min(count, first + chunk);
            for (std::size_t i = first; i < end; ++i) {
                body(worker, i);
            }
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t helper = 1; helper < workers; ++helper) {
        helpers.emplace_back(work, helper);
    }
    work(0);
}

} // namespace ov
