// Time and heap allocations per call, for the benchmarks of per-frame and per-packet code.
//
// Including this header replaces the executable's malloc family with one that counts and then asks
// the C library's own allocator, so include it in exactly one file of a benchmark executable (each
// bench/<name>.cpp is its own executable). Counting at malloc rather than at operator new sees every
// allocation the process makes: C++ ones (operator new, aligned new and Asio's aligned_new all end
// in malloc or aligned_alloc) and C libraries' ones (OpenSSL, FFmpeg, libopus). The count is relaxed
// and process-wide: it counts every thread's allocations.
//
// Under a sanitizer that brings its own allocator (address, thread, memory), malloc is left to it:
// a replacement would run before the sanitizer is set up and hand it memory it never allocated.
// The count then comes from the sanitizer's allocation hook, which sees the same allocations
// (operator new included, which such a sanitizer serves without going through malloc).
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_BENCH_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVANE_BENCH_SANITIZER_ALLOCATOR 1
#endif
#endif

#include <atomic>
#include <cerrno>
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

#ifdef ORVANE_BENCH_SANITIZER_ALLOCATOR
// The sanitizers' common interface, declared here: GCC does not ship its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace ov::bench {

inline void countSanitizerAllocation(const volatile void*, std::size_t) noexcept {
    allocationCounter.fetch_add(1, std::memory_order_relaxed);
}
inline void ignoreSanitizerRelease(const volatile void*) noexcept {}

/// Installed while the executable's statics are made, before `main` (the sanitizer takes a pair of
/// hooks only with both set).
inline const int sanitizerAllocationHook =
    __sanitizer_install_malloc_and_free_hooks(countSanitizerAllocation, ignoreSanitizerRelease);

} // namespace ov::bench
#else
// glibc's allocator under the names it exports for allocators that wrap it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    ov::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}
}
#endif
