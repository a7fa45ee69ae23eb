// Mutex locks taken, for the benchmarks that say how many locks a frame event costs.
//
// Including this header replaces the executable's pthread_mutex_lock with one that counts and then
// takes the C library's own lock, so include it in exactly one file of a benchmark executable.
// `std::mutex`, and so every `LockedValue`, locks through it. The count is relaxed and
// process-wide: it counts every thread's locks, so count only while one thread runs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace ov::bench {

inline std::atomic<std::uint64_t> lockCounter{0};

/// Mutex locks the whole process has taken so far.
inline std::uint64_t locksTaken() noexcept { return lockCounter.load(std::memory_order_relaxed); }

/// Locks taken by `body`.
template <typename Body>
std::uint64_t locksTakenBy(Body&& body) {
    const std::uint64_t before = locksTaken();
    body();
    return locksTaken() - before;
}

} // namespace ov::bench

// glibc's own lock, under the older name it still exports it by (bound to that version, so that it
// does not resolve to the counting one below).
extern "C" {
int libcMutexLock(pthread_mutex_t* mutex);
__asm__(".symver libcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    ov::bench::lockCounter.fetch_add(1, std::memory_order_relaxed);
    return libcMutexLock(mutex);
}
}
