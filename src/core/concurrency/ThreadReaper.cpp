#include "core/concurrency/ThreadReaper.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <utility>

namespace ov {

/// The reapers that wait for the calling thread's exit, told from its thread-local storage's end,
/// which runs after everything else the thread did.
struct ThreadReaperExitNotices {
    std::vector<std::pair<ThreadReaper*, std::uint64_t>> due;

    ~ThreadReaperExitNotices() {
        for (const auto& [reaper, key] : due) {
            reaper->ended(key);
        }
    }
};

namespace {

thread_local ThreadReaperExitNotices exitNotices;

/// How long the process's exit waits for the threads still here.
constexpr std::chrono::milliseconds exitLimit{2000};

std::string nameOfCurrentThread() {
    std::array<char, 16> name{};
    if (::pthread_getname_np(::pthread_self(), name.data(), name.size()) != 0) {
        return {};
    }
    return std::string(name.data());
}

// Made before `main`, so that the join at the process's exit runs after every exit handler the
// program registers later: an exit that a handler ends at once (a quit in order when a library calls
// `exit`) is not held up by it.
[[maybe_unused]] ThreadReaper& madeBeforeMain = ThreadReaper::program();

} // namespace

ThreadReaper::~ThreadReaper() {
    std::list<Held> all;
    {
        const std::lock_guard lock(mutex_);
        all.swap(held_);
    }
    for (auto& each : all) {
        each.thread.request_stop();
    }
    for (auto& each : all) {
        if (each.thread.joinable()) {
            each.thread.join();
        }
    }
}

ThreadReaper& ThreadReaper::program() {
    static ThreadReaper* const reaper = [] {
        auto* made = new ThreadReaper();
        // A process that ends without calling `finish` (a test program) still stops and joins what
        // is here, within a bound; what does not end in time ends with the process.
        std::atexit([] { program().finishAtExit(exitLimit); });
        return made;
    }();
    return *reaper;
}

void ThreadReaper::start(std::string name, std::function<void(std::stop_token)> body) {
    std::vector<std::jthread> done;
    {
        const std::lock_guard lock(mutex_);
        done = takeEnded();
        const auto key = ++lastKey_;
        auto& entry = held_.emplace_back(Held{key, name, {}, false});
        try {
            // Under the lock: the thread reports its end only once its handle is here.
            entry.thread = std::jthread([this, key, name = std::move(name),
                                         body = std::move(body)](std::stop_token stop) mutable {
                ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
                body(std::move(stop));
                // What the body holds goes on its own thread, before the thread counts as ended.
                body = nullptr;
                ended(key);
            });
        } catch (...) {
            held_.pop_back();
            joinAll(done);
            throw;
        }
    }
    joinAll(done);
}

void ThreadReaper::adoptCurrent(std::jthread self) {
    if (!self.joinable()) {
        return;
    }
    if (self.get_id() != std::this_thread::get_id()) {
        self.join();
        return;
    }
    std::vector<std::jthread> done;
    {
        const std::lock_guard lock(mutex_);
        done = takeEnded();
        const auto key = ++lastKey_;
        held_.push_back(Held{key, nameOfCurrentThread(), std::move(self), false});
        exitNotices.due.emplace_back(this, key);
    }
    joinAll(done);
}

std::vector<std::string> ThreadReaper::finish(std::chrono::milliseconds limit) {
    return finish(limit, Waits::forAll);
}

std::vector<std::string> ThreadReaper::finishAtExit(std::chrono::milliseconds limit) {
    return finish(limit, Waits::forThoseNotGivenUp);
}

std::vector<std::string> ThreadReaper::finish(std::chrono::milliseconds limit, Waits waits) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::stop_source> stops;
    {
        const std::lock_guard lock(mutex_);
        for (auto& each : held_) {
            stops.push_back(each.thread.get_stop_source());
        }
    }
    // Outside the lock: a stop callback runs here and may wait for its thread, which reports here.
    for (auto& stop : stops) {
        stop.request_stop();
    }
    std::vector<std::jthread> done;
    std::vector<std::string> running;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [this, waits] {
            return std::all_of(held_.begin(), held_.end(), [waits](const Held& each) {
                return each.ended || (each.givenUp && waits == Waits::forThoseNotGivenUp);
            });
        });
        done = takeEnded();
        for (auto& each : held_) {
            running.push_back(each.name);
            each.givenUp = true;
        }
    }
    joinAll(done);
    return running;
}

std::size_t ThreadReaper::held() const {
    const std::lock_guard lock(mutex_);
    return held_.size();
}

void ThreadReaper::ended(std::uint64_t key) {
    std::vector<std::jthread> done;
    {
        const std::lock_guard lock(mutex_);
        for (auto each = held_.begin(); each != held_.end();) {
            if (each->key == key) {
                each->ended = true;
                ++each;
            } else if (each->ended) {
                done.push_back(std::move(each->thread));
                each = held_.erase(each);
            } else {
                ++each;
            }
        }
        // Notified under the lock: a reaper on its way out waits for this thread before it goes.
        changed_.notify_all();
    }
    joinAll(done);
}

std::vector<std::jthread> ThreadReaper::takeEnded() {
    std::vector<std::jthread> done;
    for (auto each = held_.begin(); each != held_.end();) {
        if (each->ended) {
            done.push_back(std::move(each->thread));
            each = held_.erase(each);
        } else {
            ++each;
        }
    }
    return done;
}

void ThreadReaper::joinAll(std::vector<std::jthread>& threads) {
    for (auto& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

} // namespace ov
