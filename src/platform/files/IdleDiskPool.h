#pragma once

#include "ports/files/FilesDiskQueue.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace ov {

/// A small pool of threads for file work, each at the idle I/O priority class (`ioprio_set`) and a
/// low CPU priority, so a computer reading this machine's files never slows what the user does.
/// Threads start as work waits for one, up to `threads`, and stay until the pool ends.
///
/// Destroying the pool drops the queued items and waits for none of the running ones: each thread
/// ends once its item has returned, and the program's thread reaper joins it. A pool serves one
/// files connection, and the last owner may let go of it on a thread other connections share (the
/// connection's queue, the I/O pool) or on one of the pool's own: an item slow or stuck in the
/// kernel (a sleeping disk, a hung network file system) holds up its own thread only.
class IdleDiskPool final : public FilesDiskQueue {
public:
    explicit IdleDiskPool(std::size_t threads = 4);
    ~IdleDiskPool() override;

    IdleDiskPool(const IdleDiskPool&) = delete;
    IdleDiskPool& operator=(const IdleDiskPool&) = delete;

    void post(Work work) override;

    /// Whether the calling thread runs at the idle I/O priority class.
    static bool callerIsIdle();

private:
    /// What the threads share; each holds it, so a pool let go of meanwhile leaves it alive.
    struct Queue {
        std::mutex mutex;
        std::condition_variable_any ready;
        /// Queued work from `front` on, in a vector that keeps its room, so a steady trickle of
        /// work allocates nothing (a deque allocates a block every few items).
        std::vector<Work> work;
        std::size_t front = 0;
        /// Threads started and not yet ended, and those of them running an item.
        std::size_t threads = 0;
        std::size_t running = 0;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<Queue>& queue, const std::stop_token& stop);

    std::shared_ptr<Queue> queue_;
    std::size_t limit_;
};

} // namespace ov
