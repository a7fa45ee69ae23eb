#include "video/compressed/CodecCommandThread.h"
#include "core/concurrency/ThreadReaper.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <semaphore>
#include <stop_token>
#include <vector>

namespace ov::video::codec_command_thread_test {
namespace {

TEST(CodecCommandThreadTest, TheCodecEndsOnItsThreadAfterItsStopAndNoThreadOutlivesItsReapersFinish) {
    // A thread of the program's reaper, as an earlier test in this binary may leave running.
    auto othersStop = std::make_shared<std::atomic<bool>>(false);
    auto othersEnd = std::make_shared<std::binary_semaphore>(0);
    ThreadReaper::program().start("other test", [othersStop, othersEnd](std::stop_token stop) {
        const std::stop_callback stopping(stop, [&] {
            othersStop->store(true);
            othersEnd->release();
        });
        othersEnd->acquire();
    });
    const auto before = ov::testsupport::threadBaseline();
    // A reaper of the test's own: finishing it leaves the program's, and other tests' threads, alone.
    ThreadReaper reaper;
    // The codec stands for a decoder context: made on the thread, released there when it ends.
    auto released = std::make_shared<std::promise<std::vector<int>>>();
    {
        CodecCommandThread<int> thread(reaper);
        thread.send(1);
        thread.start("codec test", [released] {
            auto ran = std::make_shared<std::vector<int>>();
            auto codec = std::shared_ptr<void>(nullptr, [ran, released](void*) { released->set_value(*ran); });
            return CodecCommandThread<int>::Handler([ran, codec](int& command) {
                if (command == 0) {
                    return false;
                }
                ran->push_back(command);
                return true;
            });
        });
        thread.send(2);
        thread.send(0);
        thread.send(3);
    }
    auto ran = released->get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ran.get(), (std::vector<int>{1, 2})) << "nothing runs after the stop command";
    EXPECT_TRUE(ov::testsupport::threadsComeDownTo(before));

    // An owner that never sent its stop: the reaper's finish stops the thread all the same.
    CodecCommandThread<int> forgotten(reaper);
    forgotten.start("codec test", [] { return CodecCommandThread<int>::Handler([](int&) { return true; }); });
    forgotten.send(1);
    EXPECT_TRUE(reaper.finish(std::chrono::seconds(10)).empty());
    EXPECT_TRUE(ov::testsupport::threadsComeDownTo(before)) << ov::testsupport::liveThreads() << " threads, " << before << " before";
    EXPECT_EQ(reaper.held(), 0u);
    EXPECT_FALSE(othersStop->load()) << "another test's thread was stopped";
    othersEnd->release();
}

} // namespace
} // namespace ov::video::codec_command_thread_test
