#include "core/concurrency/HandlerMemory.h"

#include <asio/bind_allocator.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ov::handler_memory_test {
namespace {

TEST(HandlerMemory, TheBlockGoesToOneOperationAtATimeAndComesBack) {
    HandlerMemory memory;
    void* first = memory.allocate(200, alignof(std::max_align_t));
    // While the block is taken, a second operation gets memory of its own, never the same block.
    void* second = memory.allocate(200, alignof(std::max_align_t));
    EXPECT_NE(first, second);
    memory.deallocate(second, 200, alignof(std::max_align_t));
    // Giving back other memory does not free the block.
    void* third = memory.allocate(64, alignof(std::max_align_t));
    EXPECT_NE(third, first);
    memory.deallocate(third, 64, alignof(std::max_align_t));
    memory.deallocate(first, 200, alignof(std::max_align_t));
    // Once back, the block serves the next operation again.
    void* again = memory.allocate(HandlerMemory::capacity, 8);
    EXPECT_EQ(again, first);
    memory.deallocate(again, HandlerMemory::capacity, 8);
}

TEST(HandlerMemory, RequestsTheBlockCannotHoldAreOrdinaryAllocations) {
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    for (const Case c : {Case{HandlerMemory::capacity + 1, 8}, Case{64, 2 * alignof(std::max_align_t)}}) {
        HandlerMemory memory;
        void* block = memory.allocate(8, 8);
        memory.deallocate(block, 8, 8);
        void* other = memory.allocate(c.size, c.alignment);
        EXPECT_NE(other, block) << c.size << " bytes aligned to " << c.alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(other) % c.alignment, 0U);
        memory.deallocate(other, c.size, c.alignment);
        // The block stayed free.
        void* next = memory.allocate(8, 8);
        EXPECT_EQ(next, block);
        memory.deallocate(next, 8, 8);
    }
}

// Handlers bound to the allocator, posted through a strand from two threads at once, each posting
// the next from inside the previous: the block is reused throughout and nothing is handed out twice
// (the thread sanitizer watches the hand-over).
TEST(HandlerMemory, ChainedOperationsAcrossThreadsShareOneBlock) {
    asio::io_context io;
    auto strand = asio::make_strand(io);
    auto memory = std::make_shared<HandlerMemory>();
    int left = 2'000;
    std::function<void()> next = [&] {
        if (--left > 0) {
            asio::post(strand, asio::bind_allocator(HandlerAllocator<void>(memory), next));
        }
    };
    asio::post(strand, asio::bind_allocator(HandlerAllocator<void>(memory), next));
    std::thread other([&] { io.run(); });
    io.run();
    other.join();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(HandlerAllocator<int>(memory), HandlerAllocator<char>(memory));
    EXPECT_FALSE(HandlerAllocator<int>(memory) == HandlerAllocator<int>(std::make_shared<HandlerMemory>()));
}

} // namespace
} // namespace ov::handler_memory_test
