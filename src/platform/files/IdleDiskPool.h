#pragma once

#include "ports/files/FilesDiskQueue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

/// A small pool of threads for file work, each at the idle I/O priority class (`ioprio_set`) and a
/// low CPU priority, so a computer reading this machine's files never slows what the user does.
/// Destroying the pool lets the running items finish and drops the queued ones.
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
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Work> work_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace ov
