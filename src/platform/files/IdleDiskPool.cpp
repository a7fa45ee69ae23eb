#include "platform/files/IdleDiskPool.h"

#include "core/concurrency/ThreadReaper.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov {
namespace {

// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassIdle = 3;
constexpr int ioprioClassShift = 13;

void becomeIdle() {
    // With IOPRIO_WHO_PROCESS and 0 the call sets the calling thread's own priority.
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, 0, ioprioClassIdle << ioprioClassShift);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

} // namespace

IdleDiskPool::IdleDiskPool(std::size_t threads)
    : queue_(std::make_shared<Queue>()), limit_(std::max<std::size_t>(threads, 1)) {}

IdleDiskPool::~IdleDiskPool() {
    std::vector<Work> dropped;
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        dropped.swap(queue_->work);
        queue_->front = 0;
    }
    queue_->ready.notify_all();
}

void IdleDiskPool::post(Work work) {
    bool starts = false;
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) {
            return;
        }
        queue_->work.push_back(std::move(work));
        // Every queued item has a thread that is not busy, or gets one while the limit allows.
        const std::size_t queued = queue_->work.size() - queue_->front;
        if (queue_->threads < limit_ && queue_->threads < queue_->running + queued) {
            ++queue_->threads;
            starts = true;
        }
    }
    if (!starts) {
        queue_->ready.notify_one();
        return;
    }
    try {
        ThreadReaper::program().start("orvane-files", [queue = queue_](std::stop_token stop) { run(queue, stop); });
    } catch (...) {
        // No thread now: the item waits for one of those running, or for the next start.
        const std::lock_guard lock(queue_->mutex);
        --queue_->threads;
    }
}

bool IdleDiskPool::callerIsIdle() {
    const long priority = ::syscall(SYS_ioprio_get, ioprioWhoProcess, 0);
    return priority >= 0 && (priority >> ioprioClassShift) == ioprioClassIdle;
}

void IdleDiskPool::run(const std::shared_ptr<Queue>& queue, const std::stop_token& stop) {
    becomeIdle();
    std::unique_lock lock(queue->mutex);
    for (;;) {
        const bool due = queue->ready.wait(
            lock, stop, [&queue] { return queue->stopping || queue->front < queue->work.size(); });
        if (!due || queue->stopping) {
            --queue->threads;
            return;
        }
        auto& items = queue->work;
        Work work = std::move(items[queue->front++]);
        if (queue->front == items.size()) {
            items.clear();
            queue->front = 0;
        } else if (queue->front >= 16 && queue->front * 2 >= items.size()) {
            // A queue that never runs empty drops the items taken once they are half of it.
            items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(queue->front));
            queue->front = 0;
        }
        ++queue->running;
        lock.unlock();
        work();
        // What the item holds goes before the lock is taken again: it may hold the pool's last owner.
        work = nullptr;
        lock.lock();
        --queue->running;
    }
}

} // namespace ov
