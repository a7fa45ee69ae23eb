#pragma once

#include "core/time/MonotonicInstant.h"

#include <pulse/thread-mainloop.h>

#include <cstdint>
#include <ctime>

namespace ov::sound {

/// Holds a threaded main loop's lock for a scope: every call into a context or stream of that loop
/// from another thread must hold it, and callbacks already run under it.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

/// The monotonic clock the sound engine stamps its instants with: CLOCK_MONOTONIC, the clock of
/// the rest of the program, read without a lock from the sound server's threads.
inline MonotonicInstant pulseMonotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicInstant(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
                            static_cast<std::uint64_t>(now.tv_nsec));
}

} // namespace ov::sound
