// Time and heap allocations per call, for the benchmarks of per-frame and per-packet code.
//
// Including this header replaces the executable's global operator new with one that counts, so
// include it in exactly one file of a benchmark executable (each bench/<name>.cpp is its own
// executable). The count is relaxed and process-wide: it counts every thread's allocations.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace ov::bench {

inline std::atomic<std::uint64_t> allocationCounter{0};

/// Heap allocations made by the whole process so far.
inline std::uint64_t allocations() noexcept {
    return allocationCounter.load(std::memory_order_relaxed);
}

struct Measure {
    double nanosecondsPerCall;
    double allocationsPerCall;
};

/// Runs `body` a tenth of `calls` times to let first-use allocations settle, then `calls` times
/// measured. `body` takes the call's index when it accepts one.
template <typename Body>
Measure measure(std::uint64_t calls, Body&& body) {
    const auto call = [&body](std::uint64_t i) {
        if constexpr (std::is_invocable_v<Body&, std::uint64_t>) {
            body(i);
        } else {
            body();
        }
    };
    for (std::uint64_t i = 0; i < calls / 10; ++i) {
        call(i);
    }
    const std::uint64_t before = allocations();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < calls; ++i) {
        call(i);
    }
    const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return {elapsed / static_cast<double>(calls),
            static_cast<double>(allocations() - before) / static_cast<double>(calls)};
}

} // namespace ov::bench

void* operator new(std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replacement new above allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
