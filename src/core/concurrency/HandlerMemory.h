#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace ov {

/// Two blocks of memory that an I/O object reuses for the asynchronous operation it keeps
/// outstanding, one at a time (a socket's next read), and for the hop that hands the operation's
/// completion to its strand (a hop onto a strand that is not running holds two at once: the work
/// and the strand's own turn on its context). Asio's own recycling cache is per thread: an operation begun on one
/// thread of a multi-threaded runtime and completed on another leaves its memory in the other
/// thread's cache, so the next one allocates. A block owned by the I/O object does not.
///
/// Asio recycles memory only on threads it runs, so a hop made from any other thread (a disk
/// thread) allocates every time without one.
///
/// Promises: while a block is free, a request that fits (`capacity` bytes, at most the
/// fundamental alignment) gets it; any other request is an ordinary allocation; memory goes back to
/// where it came from. Begin the next operation only after the previous one's memory went back
/// (Asio frees an operation's memory before it runs the completion), or it is an ordinary
/// allocation again, never a fault.
class HandlerMemory {
public:
    static constexpr std::size_t capacity = 1024;

    HandlerMemory() = default;
    HandlerMemory(const HandlerMemory&) = delete;
    HandlerMemory& operator=(const HandlerMemory&) = delete;

    void* allocate(std::size_t size, std::size_t alignment) {
        if (size <= capacity && alignment <= alignof(std::max_align_t)) {
            for (std::size_t block = 0; block < blocks; ++block) {
                if (!inUse_[block].exchange(true, std::memory_order_acquire)) {
                    return storage_[block];
                }
            }
        }
        return ::operator new(size, std::align_val_t(alignment));
    }

    void deallocate(void* pointer, [[maybe_unused]] std::size_t size, std::size_t alignment) noexcept {
        for (std::size_t block = 0; block < blocks; ++block) {
            if (pointer == storage_[block]) {
                inUse_[block].store(false, std::memory_order_release);
                return;
            }
        }
        // Unsized: clang offers sized deallocation only when asked to.
        ::operator delete(pointer, std::align_val_t(alignment));
    }

private:
    static constexpr std::size_t blocks = 2;
    alignas(std::max_align_t) std::byte storage_[blocks][capacity];
    std::atomic<bool> inUse_[blocks]{};
};

/// The allocator an operation's handler carries (bind it with `asio::bind_allocator`). It shares
/// the block's ownership, so an operation destroyed without completing (its runtime stopped) can
/// still give its memory back after its handler, and whatever that held, is gone.
template <class T>
class HandlerAllocator {
public:
    using value_type = T;

    explicit HandlerAllocator(std::shared_ptr<HandlerMemory> memory) noexcept : memory_(std::move(memory)) {}
    template <class U>
    HandlerAllocator(const HandlerAllocator<U>& other) noexcept : memory_(other.memory_) {}

    T* allocate(std::size_t n) { return static_cast<T*>(memory_->allocate(sizeof(T) * n, alignof(T))); }
    void deallocate(T* pointer, std::size_t n) noexcept { memory_->deallocate(pointer, sizeof(T) * n, alignof(T)); }

    template <class U>
    bool operator==(const HandlerAllocator<U>& other) const noexcept {
        return memory_ == other.memory_;
    }

private:
    template <class U>
    friend class HandlerAllocator;
    std::shared_ptr<HandlerMemory> memory_;
};

} // namespace ov
