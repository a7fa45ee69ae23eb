#include "core/concurrency/ContextThreads.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace ov {

void ContextThreads::run(const char* name, std::function<void()> body) {
    std::vector<Running> finished;
    {
        const std::lock_guard lock(mutex_);
        if (isShutDown_) {
            return;
        }
        const auto ended = std::stable_partition(threads_.begin(), threads_.end(),
                                                 [](const Running& running) { return !running.ended->load(); });
        std::move(ended, threads_.end(), std::back_inserter(finished));
        threads_.erase(ended, threads_.end());
        auto flag = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::thread([name = std::string(name), body = std::move(body), flag]() mutable {
                                ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
                                body();
                                body = nullptr;
                                flag->store(true);
                            }),
                            flag});
    }
    for (auto& running : finished) {
        running.thread.join();
    }
}

void ContextThreads::shutdown() {
    std::vector<Running> running;
    {
        const std::lock_guard lock(mutex_);
        isShutDown_ = true;
        running.swap(threads_);
    }
    for (auto& each : running) {
        if (each.thread.joinable() && each.thread.get_id() != std::this_thread::get_id()) {
            each.thread.join();
        } else if (each.thread.joinable()) {
            each.thread.detach();
        }
    }
}

} // namespace ov
