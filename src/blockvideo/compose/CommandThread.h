#pragma once

#include "core/concurrency/ThreadReaper.h"
#include "core/time/TimeSpan.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace ov::blockvideo {

/// A dedicated thread that runs commands one at a time, in the order they were queued. Posting never
/// waits for the thread: a command is appended at once, or when its delay has passed, behind whatever
/// was appended before. The handler is made on the thread itself and runs until it answers false;
/// the thread then ends on its own, after everything queued before that command, and the program's
/// thread reaper joins it. At the program's end the reaper stops it after its current command.
///
/// Promises: commands posted one after another from one thread run in posting order; a delay of zero
/// or less is no delay; commands posted after the handler ended are kept and never run.
template <class Command>
class CommandThread {
public:
    using Post = std::function<void(Command, TimeSpan)>;
    /// Lives on the thread alone, so it may own what it works on.
    using Handler = std::move_only_function<bool(Command&)>;

    explicit CommandThread(std::string name) : name_(std::move(name)), inbox_(std::make_shared<Inbox>()) {}

    /// Starts the thread; `makeHandler` runs first on it, with the thread's post function.
    void start(std::function<Handler(Post)> makeHandler) {
        ThreadReaper::program().start(name_, [inbox = inbox_, makeHandler = std::move(makeHandler)](
                                                 std::stop_token stop) mutable {
            Handler handler = makeHandler(postFunction(inbox));
            makeHandler = nullptr;
            while (auto command = inbox->take(stop)) {
                if (!handler(*command)) {
                    break;
                }
            }
        });
    }

    void post(Command command, TimeSpan delay = TimeSpan::zero) { inbox_->enqueue(std::move(command), delay); }
    Post poster() const { return postFunction(inbox_); }

private:
    struct Inbox {
        using Clock = std::chrono::steady_clock;

        void enqueue(Command command, TimeSpan delay) {
            {
                const std::lock_guard lock(mutex);
                if (delay.nanoseconds() > 0) {
                    delayed.emplace(Clock::now() + std::chrono::nanoseconds(delay.nanoseconds()), std::move(command));
                } else {
                    ready.push_back(std::move(command));
                }
                ++enqueued;
            }
            wake.notify_one();
        }

        /// The next command that is due; none once `stop` is set.
        std::optional<Command> take(const std::stop_token& stop) {
            std::unique_lock lock(mutex);
            while (!stop.stop_requested()) {
                const auto now = Clock::now();
                while (!delayed.empty() && delayed.begin()->first <= now) {
                    ready.push_back(std::move(delayed.begin()->second));
                    delayed.erase(delayed.begin());
                }
                if (!ready.empty()) {
                    Command command = std::move(ready.front());
                    ready.pop_front();
                    return command;
                }
                // Woken by a new command (which may be due sooner), the stop, or the earliest delay.
                const auto seen = enqueued;
                const auto added = [this, seen] { return enqueued != seen; };
                if (delayed.empty()) {
                    wake.wait(lock, stop, added);
                } else {
                    wake.wait_until(lock, stop, delayed.begin()->first, added);
                }
            }
            return std::nullopt;
        }

        std::mutex mutex;
        std::condition_variable_any wake;
        std::deque<Command> ready;
        std::multimap<Clock::time_point, Command> delayed;
        std::uint64_t enqueued = 0;
    };

    static Post postFunction(const std::shared_ptr<Inbox>& inbox) {
        return [inbox](Command command, TimeSpan delay) { inbox->enqueue(std::move(command), delay); };
    }

    std::string name_;
    std::shared_ptr<Inbox> inbox_;
};

} // namespace ov::blockvideo
