#include "core/concurrency/IoRuntime.h"

#include "core/concurrency/ThreadReaper.h"

#include <fmt/format.h>

#include <pthread.h>

#include <algorithm>
#include <string>

namespace ov {

IoRuntime::IoRuntime(unsigned threadCount)
    : threadCount_(std::max(threadCount, 1u)), context_(static_cast<int>(threadCount_)) {}

IoRuntime::~IoRuntime() {
    stop();
    join();
}

void IoRuntime::start() {
    const std::lock_guard lock(mutex_);
    if (!threads_.empty()) {
        return;
    }
    context_.restart();
    keepRunning_.emplace(context_.get_executor());
    for (unsigned index = 0; index < threadCount_; ++index) {
        threads_.emplace_back([this, index] {
            // A Linux thread name holds at most 15 characters.
            const std::string name = fmt::format("ov-io-{}", index).substr(0, 15);
            pthread_setname_np(pthread_self(), name.c_str());
            context_.run();
        });
    }
}

void IoRuntime::stop() {
    const std::lock_guard lock(mutex_);
    keepRunning_.reset();
    context_.stop();
}

void IoRuntime::join() {
    std::vector<std::jthread> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        } else if (thread.joinable()) {
            // The runtime is let go from inside one of its own handlers: that thread returns from the
            // context on its own, and the program's reaper joins it.
            ThreadReaper::program().adoptCurrent(std::move(thread));
        }
    }
}

} // namespace ov
