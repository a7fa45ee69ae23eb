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

TEST(HandlerMemory, ItsTwoBlocksGoToOneOperationEachAndComeBack) {
    constexpr auto aligned = alignof(std::max_align_t);
    HandlerMemory memory;
    // The work and the strand's own turn, both outstanding during one hop.
    void* first = memory.allocate(200, aligned);
    void* second = memory.allocate(200, aligned);
    EXPECT_NE(first, second);
    // While both blocks are taken, another operation gets memory of its own, never a taken block.
    void* third = memory.allocate(200, aligned);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    memory.deallocate(third, 200, aligned);
    // Giving back other memory frees no block.
    void* fourth = memory.allocate(64, aligned);
    EXPECT_NE(fourth, first);
    EXPECT_NE(fourth, second);
    memory.deallocate(fourth, 64, aligned);
    memory.deallocate(second, 200, aligned);
    // Once back, a block serves the next operation again.
    void* again = memory.allocate(HandlerMemory::capacity, 8);
    EXPECT_EQ(again, second);
    memory.deallocate(again, HandlerMemory::capacity, 8);
    memory.deallocate(first, 200, aligned);
    void* both[2] = {memory.allocate(8, 8), memory.allocate(8, 8)};
    EXPECT_TRUE((both[0] == first && both[1] == second) || (both[0] == second && both[1] == first));
    memory.deallocate(both[0], 8, 8);
    memory.deallocate(both[1], 8, 8);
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
