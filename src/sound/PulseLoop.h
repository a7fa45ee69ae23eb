#pragma once

#include "core/time/MonotonicInstant.h"

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <cstdint>
#include <ctime>

namespace ov::sound {

struct PulseSoundSettings;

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

/// The context's last error, or PA_ERR_UNKNOWN where it has none (or there is no context).
inline int pulseContextError(pa_context* context) {
    const int code = context != nullptr ? pa_context_errno(context) : 0;
    return code != 0 ? code : PA_ERR_UNKNOWN;
}

/// Makes a threaded loop called `name` and a context on it connected to the sound server (never
/// spawning one), its state changes told to `changed`, and starts the loop. A failure's status,
/// else 0; what was made is in `loop` and `context` either way, for the caller to free.
int startPulseContext(const PulseSoundSettings& settings, const char* name, pa_context_notify_cb_t changed,
                      void* userdata, pa_threaded_mainloop*& loop, pa_context*& context);

/// Waits, with the loop locked, until the context is ready; a failure's status, else 0.
int awaitPulseContext(pa_threaded_mainloop* loop, pa_context* context);

/// The monotonic clock the sound engine stamps its instants with: CLOCK_MONOTONIC, the clock of
/// the rest of the program, read without a lock from the sound server's threads.
inline MonotonicInstant pulseMonotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicInstant(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
                            static_cast<std::uint64_t>(now.tv_nsec));
}

} // namespace ov::sound
