/*
 * Runs blocking bodies on named threads in two ways: threads kept in a list and joined, and
 * unwaited ones given to the reaper with an abandon step registered in shared state. Each way has
 * its own mutex and shutdown flag. Shutdown first runs the abandon steps still registered, then
 * stops the listed threads and joins them, except the calling one. A second shutdown finds both
 * lists empty.
 */
#include "core/concurrency/ContextThreads.h"

#include "core/concurrency/ThreadReaper.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace ov {

void ContextThreads::run(const char* name, std::function<void(std::stop_token)> body) {
    std::vector<Running> finished;
    {
        const std::lock_guard lock(mutex_);
        if (isShutDown_) {
            return;
        }
        // Threads still running move to the front, so the tail from `ended` on can be moved out
        // and erased.
        const auto ended = std::stable_partition(threads_.begin(), threads_.end(),
                                                 [](const Running& running) { return !running.ended->load(); });
        std::move(ended, threads_.end(), std::back_inserter(finished));
        threads_.erase(ended, threads_.end());
        auto flag = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::jthread([name = std::string(name), body = std::move(body),
                                          flag](std::stop_token stop) mutable {
                                ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
                                body(std::move(stop));
                                // Destroys the captures on this thread before the flag reports it
                                // as ended.
                                body = nullptr;
                                flag->store(true);
                            }),
                            flag});
    }
    // Joined outside the lock; the flag is each thread's last step, so the wait is short.
    for (auto& running : finished) {
        running.thread.join();
    }
}

void ContextThreads::runUnwaited(const char* name, std::function<void()> body, std::function<void()> abandon) {
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(unwaited_->mutex);
        if (unwaited_->isShutDown) {
            return;
        }
        id = ++unwaited_->lastID;
        unwaited_->abandons.emplace_back(id, std::move(abandon));
    }
    ThreadReaper::program().start(name, [unwaited = unwaited_, id, body = std::move(body)](std::stop_token) mutable {
        body();
        body = nullptr;
        // Declared outside the locked block so that the abandon step's captures are destroyed
        // after the mutex is released.
        std::function<void()> unrun;
        {
            const std::lock_guard lock(unwaited->mutex);
            const auto found = std::find_if(unwaited->abandons.begin(), unwaited->abandons.end(),
                                            [id](const auto& entry) { return entry.first == id; });
            // No entry means shutdown has already taken the step and runs it itself.
            if (found != unwaited->abandons.end()) {
                unrun = std::move(found->second);
                unwaited->abandons.erase(found);
            }
        }
    });
}

void ContextThreads::shutdown() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> abandons;
    {
        const std::lock_guard lock(unwaited_->mutex);
        unwaited_->isShutDown = true;
        abandons.swap(unwaited_->abandons);
    }
    for (auto& [id, abandon] : abandons) {
        abandon();
    }
    abandons.clear();
    std::vector<Running> running;
    {
        const std::lock_guard lock(mutex_);
        isShutDown_ = true;
        running.swap(threads_);
    }
    // All stops are requested before the first join, so three bodies needing one second each end
    // in about one second, not three.
    for (auto& each : running) {
        each.thread.request_stop();
    }
    for (auto& each : running) {
        if (each.thread.joinable() && each.thread.get_id() != std::this_thread::get_id()) {
            each.thread.join();
        } else if (each.thread.joinable()) {
            // The context goes from one of these threads: it ends on its own, and the program's
            // reaper joins it.
            ThreadReaper::program().adoptCurrent(std::move(each.thread));
        }
    }
}

} // namespace ov
