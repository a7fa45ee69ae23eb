#include "platform/files/IdleDiskPool.h"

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

IdleDiskPool::IdleDiskPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { run(); });
    }
}

IdleDiskPool::~IdleDiskPool() {
    std::deque<Work> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(work_);
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        // The last holder may let go inside a work item: that thread ends on its own.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void IdleDiskPool::post(Work work) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

bool IdleDiskPool::callerIsIdle() {
    const long priority = ::syscall(SYS_ioprio_get, ioprioWhoProcess, 0);
    return priority >= 0 && (priority >> ioprioClassShift) == ioprioClassIdle;
}

void IdleDiskPool::run() {
    becomeIdle();
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_) {
                return;
            }
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

} // namespace ov
