// The clipboard's change counter against an X server of the test's own: every owner change of the
// selection is counted, a change made before `settled()` is always in its answer, and answers reach
// coroutines on other threads.

#include "app/pasteboard/XFixesSelectionCounter.h"
#include "core/concurrency/Task.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "rendering/support/XvfbScreen.h"

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool) would rewrite the names of the headers above.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ov::app::x_fixes_selection_counter_test {
namespace {

class XFixesCounting : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = xvfbtest::onPath("Xvfb");
        if (xvfb.empty() || !screen.start(xvfb)) {
            GTEST_SKIP() << "no Xvfb could be started (package xvfb): the clipboard's change counter is not checked";
        }
        setenv("DISPLAY", screen.display().c_str(), 1);
        counter = XFixesSelectionCounter::open("CLIPBOARD", *log);
        ASSERT_NE(counter, nullptr) << "the X server has no XFixes extension";
        copier = XOpenDisplay(screen.display().c_str());
        ASSERT_NE(copier, nullptr);
        window = XCreateSimpleWindow(copier, DefaultRootWindow(copier), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(copier, "CLIPBOARD", False);
    }
    void TearDown() override {
        counter.reset();
        pool.join();
        if (copier != nullptr) {
            XCloseDisplay(copier);
        }
    }

    /// Another program copies: it takes the clipboard, and the server has done so when this returns.
    void copy() {
        XSetSelectionOwner(copier, clipboard, window, CurrentTime);
        XSync(copier, False);
    }

    std::optional<std::int64_t> settled() {
        std::optional<std::int64_t> count;
        auto task = spawnTask(io.get_executor(), [&]() -> asio::awaitable<void> { count = co_await counter->settled(); });
        io.restart();
        io.run_for(std::chrono::seconds(5));
        return count;
    }

    xvfbtest::VirtualScreen screen;
    // The executors that hear the counter outlive it: it is reset (its thread joined) first.
    asio::io_context io;
    asio::thread_pool pool{3};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::unique_ptr<XFixesSelectionCounter> counter;
    ::Display* copier = nullptr;
    ::Window window = 0;
    Atom clipboard = 0;
};

TEST_F(XFixesCounting, ACopyMadeBeforeTheQuestionIsAlwaysInTheAnswer) {
    const auto start = settled();
    ASSERT_TRUE(start);
    for (int copies = 1; copies <= 40; ++copies) {
        copy();
        EXPECT_EQ(settled(), *start + copies) << "copy " << copies;
    }
    EXPECT_EQ(counter->count(), *start + 40);
}

TEST_F(XFixesCounting, TheOwnerGoingAwayCountsAsAChange) {
    copy();
    const auto owned = settled();
    ASSERT_TRUE(owned);
    XDestroyWindow(copier, window);
    XSync(copier, False);
    EXPECT_EQ(settled(), *owned + 1);
}

TEST_F(XFixesCounting, CoroutinesOnOtherThreadsAllHearTheSettledCount) {
    copy();
    constexpr int askers = 24;
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    const std::int64_t expected = settled().value_or(-1);
    std::vector<Task<void>> tasks;
    for (int i = 0; i < askers; ++i) {
        tasks.push_back(spawnTask(pool.get_executor(), [&]() -> asio::awaitable<void> {
            const std::int64_t count = co_await counter->settled();
            if (count != expected) {
                wrong.fetch_add(1);
            }
            answered.fetch_add(1);
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answered.load() < askers && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(answered.load(), askers);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace ov::app::x_fixes_selection_counter_test
