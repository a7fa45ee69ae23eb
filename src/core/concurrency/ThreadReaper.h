#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ov {

struct ThreadReaperExitNotices;

/// Joins the threads that their owners cannot wait for: a thread whose last owner let go on that
/// very thread, and a thread that ends on its own after its owner stopped waiting (work that may
/// hang inside a library, a wait for a program that outlives the call). Owners join their own
/// threads; what is handed here is joined by the reaper, and the program's end (`finish`, before
/// `main` returns) joins the rest, so no thread the program starts outlives it unseen.
///
/// Promises: a thread handed here is joined once it has ended, by the next thread that ends here,
/// the next start or hand-over, or `finish`, so ended threads never pile up; only `finish` ever
/// waits for a thread that still runs, and only up to its limit. Safe from any thread.
class ThreadReaper {
public:
    ThreadReaper() = default;
    ThreadReaper(const ThreadReaper&) = delete;
    ThreadReaper& operator=(const ThreadReaper&) = delete;
    /// Asks every thread still here to stop and joins them all, however long that takes.
    ~ThreadReaper();

    /// The program's one reaper. Never destroyed: a thread left running at the program's end may
    /// still report to it while the process exits. A process that exits without having called
    /// `finish` (a test program) finishes it at its exit, with a bound of two seconds; a thread an
    /// earlier `finish` already named as still running is not waited for again there.
    static ThreadReaper& program();

    /// Starts `body` on a new thread named `name` (at most 15 characters kept) that nobody waits
    /// for: it is joined here after the body has returned. The body should return soon once its
    /// stop token is set, which `finish` does.
    void start(std::string name, std::function<void(std::stop_token)> body);

    /// Takes over the calling thread's own handle from an owner that goes away on that thread (it
    /// cannot join itself); the thread is joined here once it has exited. A handle of another
    /// thread is joined at once.
    void adoptCurrent(std::jthread self);

    /// The program's end: asks every thread here to stop, joins those that have ended within
    /// `limit`, and answers the names of those still running (kept here; the process ends them).
    std::vector<std::string> finish(std::chrono::milliseconds limit);

    /// What the process's exit does with the program's reaper: `finish`, without waiting again for
    /// a thread an earlier `finish` named as still running.
    std::vector<std::string> finishAtExit(std::chrono::milliseconds limit);

    /// Threads handed here and not yet joined, running or ended.
    std::size_t held() const;

private:
    friend struct ThreadReaperExitNotices;

    struct Held {
        std::uint64_t key = 0;
        std::string name;
        std::jthread thread;
        bool ended = false;
        /// Named by a `finish` as still running: it ends with the process.
        bool givenUp = false;
    };

    enum class Waits { forAll, forThoseNotGivenUp };
    std::vector<std::string> finish(std::chrono::milliseconds limit, Waits waits);

    /// Called on a thread held here as it ends: joins the others that had ended before it.
    void ended(std::uint64_t key);
    /// Removes the held threads that have ended, for the caller to join outside the lock.
    std::vector<std::jthread> takeEnded();
    static void joinAll(std::vector<std::jthread>& threads);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Held> held_;
    std::uint64_t lastKey_ = 0;
};

} // namespace ov
