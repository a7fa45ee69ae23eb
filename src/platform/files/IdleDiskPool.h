#pragma once

#include "ports/files/FilesDiskQueue.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

/// A small pool of threads for file work, each at the idle I/O priority class (`ioprio_set`) and a
/// low CPU priority, so a computer reading this machine's files never slows what the user does.
/// Destroying the pool lets the running items finish and drops the queued ones, and joins its
/// threads; a pool destroyed by one of its own items hands that thread to the program's thread
/// reaper, which joins it once the item has returned (the thread touches nothing of the pool then).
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
    /// What the threads share; each holds it, so an item that ends the pool leaves it alive.
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        /// Queued work from `front` on, in a vector that keeps its room, so a steady trickle of
        /// work allocates nothing (a deque allocates a block every few items).
        std::vector<Work> work;
        std::size_t front = 0;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
    std::vector<std::jthread> threads_;
};

} // namespace ov
