#pragma once

#include "core/concurrency/LockedValue.h"

#include <pthread.h>

#include <deque>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

namespace ov::video {

/// Runs one codec object's commands on one dedicated thread, one at a time, in the order sent.
/// The codec (a decoder or encoder context) is made on that thread by the handler factory and never
/// leaves it, so callers never wait for it.
///
/// Promises: `send` never blocks and may be called from any thread, before or after `start`;
/// commands run in send order; after a handler answers false no further command runs and the
/// thread ends (detached: it holds the queue, not this object, so it may outlive the owner, which
/// must send its stop command when it goes away). The owner bounds what it sends.
template <class Command>
class CodecCommandThread {
public:
    using Handler = std::function<bool(Command&)>;

    CodecCommandThread() : shared_(std::make_shared<Shared>()) {}

    void send(Command command) {
        shared_->commands.withLock([&](std::deque<Command>& commands) { commands.push_back(std::move(command)); });
        shared_->waiting.release();
    }

    /// Starts the thread with its name (at most 15 characters on Linux) and makes the handler on it.
    void start(std::string name, std::function<Handler()> makeHandler) {
        std::thread([shared = shared_, name = std::move(name), makeHandler = std::move(makeHandler)] {
            ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
            auto handler = makeHandler();
            for (;;) {
                shared->waiting.acquire();
                Command command{};
                const bool taken = shared->commands.withLock([&command](std::deque<Command>& commands) {
                    if (commands.empty()) {
                        return false;
                    }
                    command = std::move(commands.front());
                    commands.pop_front();
                    return true;
                });
                if (taken && !handler(command)) {
                    return;
                }
            }
        }).detach();
    }

    /// Commands sent and not yet taken.
    std::size_t pendingCount() const {
        return shared_->commands.withLock([](const std::deque<Command>& commands) { return commands.size(); });
    }

private:
    struct Shared {
        LockedValue<std::deque<Command>> commands{{}};
        std::counting_semaphore<> waiting{0};
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace ov::video
