#include "core/concurrency/ThreadReaper.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::thread_reaper_test {
namespace {

using namespace std::chrono_literals;
using ov::testsupport::liveThreads;
using ov::testsupport::threadBaseline;
using ov::testsupport::threadsComeDownTo;

/// A gate a body waits at until the test opens it.
struct Gate {
    void open() {
        {
            const std::lock_guard lock(mutex);
            isOpen = true;
        }
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return isOpen; });
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
};

TEST(ThreadReaper, ThreadsThatEndedAreJoinedByTheNextOneToEndSoTheyNeverPileUp) {
    const auto before = threadBaseline();
    ThreadReaper reaper;
    for (int run = 0; run < 20; ++run) {
        std::promise<void> done;
        auto finished = done.get_future();
        reaper.start("quick", [&done](std::stop_token) { done.set_value(); });
        finished.wait();
    }
    // Each thread that ends joins those that ended before it: only the last one is left for the end.
    for (int round = 0; round < 1000 && reaper.held() > 1; ++round) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(reaper.held(), 1u);
    EXPECT_TRUE(reaper.finish(5s).empty());
    EXPECT_EQ(reaper.held(), 0u);
    EXPECT_TRUE(threadsComeDownTo(before)) << liveThreads() << " threads, " << before << " before";
}

TEST(ThreadReaper, AThreadWhoseOwnerWentOnItIsJoinedOnceItHasExited) {
    const auto before = threadBaseline();
    ThreadReaper reaper;
    Gate handedOver;
    Gate goOn;
    std::atomic<bool> workedAfterwards = false;
    // The owner's handle of its worker, which the worker takes over as its owner goes on it.
    auto handle = std::make_unique<std::jthread>();
    std::promise<void> placed;
    auto isPlaced = placed.get_future().share();
    *handle = std::jthread([&, isPlaced] {
        isPlaced.wait();
        reaper.adoptCurrent(std::move(*handle));
        handedOver.open();
        // The rest of the work the thread was doing when its owner let go.
        goOn.wait();
        workedAfterwards = true;
    });
    placed.set_value();
    handedOver.wait();
    handle.reset();
    EXPECT_EQ(reaper.held(), 1u);
    goOn.open();
    EXPECT_TRUE(reaper.finish(5s).empty()) << "the adopted thread did not exit";
    EXPECT_TRUE(workedAfterwards);
    EXPECT_EQ(reaper.held(), 0u);
    EXPECT_TRUE(threadsComeDownTo(before)) << liveThreads() << " threads, " << before << " before";
}

TEST(ThreadReaper, AHandleOfAnotherThreadIsJoinedAtOnce) {
    ThreadReaper reaper;
    std::atomic<bool> ran = false;
    std::jthread other([&ran] {
        std::this_thread::sleep_for(20ms);
        ran = true;
    });
    reaper.adoptCurrent(std::move(other));
    EXPECT_TRUE(ran);
    EXPECT_EQ(reaper.held(), 0u);
}

TEST(ThreadReaper, TheEndAsksEveryThreadToStopAndNamesThoseThatDoNotWithinTheLimit) {
    const auto before = threadBaseline();
    ThreadReaper reaper;
    Gate stuckMayEnd;
    std::promise<void> waiting;
    auto isWaiting = waiting.get_future();
    reaper.start("stops when told", [&waiting](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        waiting.set_value();
        never.wait(lock, stop, [] { return false; });
    });
    // A library call that hangs: it heeds no stop token.
    reaper.start("hangs in a lib", [&stuckMayEnd](std::stop_token) { stuckMayEnd.wait(); });
    isWaiting.wait();

    EXPECT_EQ(reaper.finish(50ms), std::vector<std::string>{"hangs in a lib"});
    EXPECT_EQ(reaper.held(), 1u) << "the stopped thread is joined, the hung one kept";
    stuckMayEnd.open();
    EXPECT_TRUE(reaper.finish(5s).empty());
    EXPECT_EQ(reaper.held(), 0u);
    EXPECT_TRUE(threadsComeDownTo(before)) << liveThreads() << " threads, " << before << " before";
}

TEST(ThreadReaper, TheProcessExitAfterTheProgramsOwnEndDoesNotWaitAgainForAThreadAlreadyNamed) {
    // The program ends its reaper before `main` returns and names a thread that hangs; the exit
    // that follows must not wait its whole limit for that thread a second time.
    ThreadReaper reaper;
    Gate mayEnd;
    reaper.start("hangs past main", [&mayEnd](std::stop_token) { mayEnd.wait(); });
    ASSERT_EQ(reaper.finish(50ms), std::vector<std::string>{"hangs past main"});

    const auto exiting = std::chrono::steady_clock::now();
    EXPECT_EQ(reaper.finishAtExit(30s), std::vector<std::string>{"hangs past main"});
    EXPECT_LT(std::chrono::steady_clock::now() - exiting, 15s) << "the exit waited again for the named thread";

    // A thread that was not named yet is still waited for at the exit.
    Gate otherMayEnd;
    reaper.start("ends when asked", [&otherMayEnd](std::stop_token) { otherMayEnd.wait(); });
    std::jthread opener([&otherMayEnd] {
        std::this_thread::sleep_for(100ms);
        otherMayEnd.open();
    });
    EXPECT_EQ(reaper.finishAtExit(30s), std::vector<std::string>{"hangs past main"});
    mayEnd.open();
    EXPECT_TRUE(reaper.finish(5s).empty());
}

TEST(ThreadReaper, ThreadsKeepTheirNames) {
    ThreadReaper reaper;
    std::promise<std::string> named;
    auto name = named.get_future();
    reaper.start("a name longer than fifteen", [&named](std::stop_token) {
        char buffer[16] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        named.set_value(buffer);
    });
    EXPECT_EQ(name.get(), "a name longer t");
    EXPECT_TRUE(reaper.finish(5s).empty());
}

} // namespace
} // namespace ov::thread_reaper_test
