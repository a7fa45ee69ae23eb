#include "core/concurrency/MainQueue.h"
#include "core/concurrency/MainHop.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ov::main_hop_test {
namespace {

/// Counts how many copies of itself are alive, so an object destroyed twice shows as a negative count.
struct HopLifeCounter {
    explicit HopLifeCounter(int& alive) : alive(&alive) { ++*this->alive; }
    HopLifeCounter(const HopLifeCounter& other) : alive(other.alive) { ++*alive; }
    HopLifeCounter(HopLifeCounter&& other) noexcept : alive(other.alive) { ++*alive; }
    HopLifeCounter& operator=(const HopLifeCounter&) = delete;
    ~HopLifeCounter() { --*alive; }
    int* alive;
};

void runHopTurns(asio::io_context& io, ManualMainQueue& main) {
    for (int turn = 0; turn < 20; ++turn) {
        io.poll();
        io.restart();
        main.pump();
    }
}

// With GCC 12 the hop's former shape (a coroutine handed a lambda inside a co_await) released the
// lambda's captures twice: the shared value's count fell below its holders and the address
// sanitizer reported a use after free. Every capture must be released exactly once.
TEST(MainHop, releasesTheWorksCapturesExactlyOnceAndAnswersOnTheAwaitingExecutor) {
    asio::io_context io;
    ManualMainQueue main;
    auto shared = std::make_shared<std::string>("panel");
    int alive = 0;
    std::optional<std::string> answer;
    std::thread::id workThread;
    bool resumedOnStrand = false;
    auto strand = asio::make_strand(io);
    asio::co_spawn(
        strand,
        [&]() -> asio::awaitable<void> {
            auto work = [shared, counter = HopLifeCounter(alive), &workThread] {
                workThread = std::this_thread::get_id();
                return *shared + " read";
            };
            answer = co_await onMain<std::string>(main, work);
            resumedOnStrand = strand.running_in_this_thread();
        },
        asio::detached);

    io.poll();
    io.restart();
    EXPECT_FALSE(answer) << "the work waits for the main queue";
    EXPECT_EQ(main.pendingCount(), 1U);
    runHopTurns(io, main);

    EXPECT_EQ(answer, "panel read");
    EXPECT_EQ(workThread, std::this_thread::get_id());
    EXPECT_TRUE(resumedOnStrand) << "the coroutine continues on its own executor";
    EXPECT_EQ(alive, 0) << "every copy of the work released once";
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(MainHop, manyHopsInARowKeepTheirOrderAndReleaseEverything) {
    asio::io_context io;
    ManualMainQueue main;
    auto shared = std::make_shared<int>(0);
    std::vector<int> answers;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            for (int i = 0; i < 5; ++i) {
                auto work = [shared, i] { return *shared + i; };
                answers.push_back(co_await onMain<int>(main, work));
            }
        },
        asio::detached);
    runHopTurns(io, main);
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(shared.use_count(), 1);
}

} // namespace
} // namespace ov::main_hop_test
