#include "blockvideo/compose/CommandThread.h"
#include "core/concurrency/ThreadReaper.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace ov::blockvideo::command_thread_test {
namespace {

/// Records the commands it runs; a negative command ends the thread, zero fulfils `idle`.
struct Recorder {
    std::mutex mutex;
    std::vector<int> ran;
    std::promise<void> idle;
    std::promise<void> ended;

    CommandThread<int>::Handler handler() {
        return [this](int& command) {
            if (command < 0) {
                ended.set_value();
                return false;
            }
            if (command == 0) {
                idle.set_value();
                return true;
            }
            const std::lock_guard lock(mutex);
            ran.push_back(command);
            return true;
        };
    }
};

TEST(CommandThreadTest, ACommandPostedWhileALongDelayIsPendingRunsAtOnceAndInOrder) {
    Recorder recorder;
    CommandThread<int> thread("compose test");
    thread.start([&](CommandThread<int>::Post) { return recorder.handler(); });
    thread.post(99, TimeSpan::seconds(3600));
    thread.post(1);
    thread.post(2);
    thread.post(0);
    ASSERT_EQ(recorder.idle.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the thread kept sleeping until the delayed command was due";
    {
        const std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.ran, (std::vector<int>{1, 2}));
    }
    thread.post(-1);
    EXPECT_EQ(recorder.ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(CommandThreadTest, AThreadEndsOnItsOwnOrAtTheProgramsEndAndNothingOfItOutlivesThat) {
    const auto before = ov::testsupport::threadBaseline();
    {
        Recorder recorder;
        CommandThread<int> thread("compose test");
        thread.start([&](CommandThread<int>::Post) { return recorder.handler(); });
        thread.post(-1);
        ASSERT_EQ(recorder.ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    EXPECT_TRUE(ov::testsupport::threadsComeDownTo(before)) << "a thread told to stop did not end";
    // A thread that is never told to stop, waiting for a command not yet due: the program's end stops it.
    Recorder recorder;
    CommandThread<int> waiting("compose test");
    waiting.start([&](CommandThread<int>::Post) { return recorder.handler(); });
    waiting.post(1, TimeSpan::seconds(3600));
    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(10)).empty());
    EXPECT_TRUE(ov::testsupport::threadsComeDownTo(before)) << ov::testsupport::liveThreads() << " threads, " << before << " before";
    EXPECT_EQ(ThreadReaper::program().held(), 0u);
}

} // namespace
} // namespace ov::blockvideo::command_thread_test
