#include "platform/files/IdleDiskPool.h"

#include "core/concurrency/ThreadReaper.h"

#include <cstddef>
#include <vector>

#include <pthread.h>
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
    ::pthread_setname_np(::pthread_self(), "orvane-files");
}

} // namespace

IdleDiskPool::IdleDiskPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([queue = queue_] { run(queue); });
    }
}

IdleDiskPool::~IdleDiskPool() {
    std::vector<Work> dropped;
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        dropped.swap(queue_->work);
        queue_->front = 0;
    }
    queue_->ready.notify_all();
    for (auto& thread : threads_) {
        if (thread.get_id() == std::this_thread::get_id()) {
            // The last holder let go inside a work item: this thread ends once the item returns.
            ThreadReaper::program().adoptCurrent(std::move(thread));
        } else {
            thread.join();
        }
    }
}

void IdleDiskPool::post(Work work) {
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) {
            return;
        }
        queue_->work.push_back(std::move(work));
    }
    queue_->ready.notify_one();
}

bool IdleDiskPool::callerIsIdle() {
    const long priority = ::syscall(SYS_ioprio_get, ioprioWhoProcess, 0);
    return priority >= 0 && (priority >> ioprioClassShift) == ioprioClassIdle;
}

void IdleDiskPool::run(const std::shared_ptr<Queue>& queue) {
    becomeIdle();
    for (;;) {
        Work work;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&queue] { return queue->stopping || queue->front < queue->work.size(); });
            if (queue->stopping) {
                return;
            }
            auto& items = queue->work;
            work = std::move(items[queue->front++]);
            if (queue->front == items.size()) {
                items.clear();
                queue->front = 0;
            } else if (queue->front >= 16 && queue->front * 2 >= items.size()) {
                // A queue that never runs empty drops the items taken once they are half of it.
                items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(queue->front));
                queue->front = 0;
            }
        }
        work();
    }
}

} // namespace ov
