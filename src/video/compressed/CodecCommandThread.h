#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/concurrency/ThreadReaper.h"

#include <deque>
#include <functional>
#include <memory>
#include <semaphore>
#include <stop_token>
#include <string>

namespace ov::video {

/// Runs one codec object's commands on one dedicated thread, one at a time, in the order sent.
/// The codec (a decoder or encoder context) is made on that thread by the handler factory and never
/// leaves it, so callers never wait for it.
///
/// Promises: `send` never blocks and may be called from any thread, before or after `start`;
/// commands run in send order; after a handler answers false no further command runs and the
/// thread ends. The thread holds the queue, not this object, so it may outlive the owner, which
/// must send its stop command when it goes away; it belongs to a thread reaper (the program's unless
/// another is given, which must outlive the thread), which joins it once it has ended, and at its
/// finish stops it after its current command. The owner bounds what it sends.
template <class Command>
class CodecCommandThread {
public:
    /// Made and run on the thread alone, so it may own the codec outright.
    using Handler = std::move_only_function<bool(Command&)>;

    explicit CodecCommandThread(ThreadReaper& reaper = ThreadReaper::program())
        : reaper_(&reaper), shared_(std::make_shared<Shared>()) {}

    void send(Command command) {
        shared_->commands.withLock([&](std::deque<Command>& commands) { commands.push_back(std::move(command)); });
        shared_->waiting.release();
    }

    /// Starts the thread with its name (at most 15 characters on Linux) and makes the handler on it.
    void start(std::string name, std::function<Handler()> makeHandler) {
        reaper_->start(std::move(name), [shared = shared_, makeHandler = std::move(makeHandler)](
                                                            std::stop_token stop) {
            const std::stop_callback stopping(stop, [&shared] { shared->waiting.release(); });
            auto handler = makeHandler();
            while (!stop.stop_requested()) {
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
        });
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
    ThreadReaper* reaper_;
    std::shared_ptr<Shared> shared_;
};

} // namespace ov::video
