/*
 * Checks that callables made from a MainThreadTarget reach its object until the release and do
 * nothing afterwards. Those from now call at once; those from later go through the main queue,
 * which the test pumps by hand.
 */
#include "app/assembly/MainThreadTarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::app::assembly {
namespace {

/// Records the calls made on it.
struct Recorder {
    std::vector<std::string> calls;
    void quit() { calls.push_back("quit"); }
    void finish(int code) { calls.push_back("finish " + std::to_string(code)); }
};

TEST(MainThreadTarget, CallsReachTheObjectWhileItLivesAndNothingOnceItIsReleased) {
    ManualMainQueue main;
    Recorder recorder;
    auto target = std::make_unique<MainThreadTarget<Recorder>>(recorder);
    const std::function<void()> quit = target->now(&Recorder::quit);
    const std::function<void(int)> finish = target->later(main, &Recorder::finish);
    const auto handle = target->handle();

    quit();
    finish(3);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"quit"}) << "a later call waits for the main queue";
    EXPECT_EQ(main.pump(), 1U);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"quit", "finish 3"}));
    EXPECT_EQ(handle.get(), &recorder);

    // A call posted before the release and run after it does nothing, as do later calls.
    finish(4);
    // The call with 4 is already queued here. The pump still counts it as run, so whether the
    // object is there is decided when a call runs, not when it is posted.
    target->release();
    EXPECT_EQ(main.pump(), 1U);
    quit();
    EXPECT_EQ(handle.get(), nullptr);
    // The callables outlive the target itself and must stay callable.
    target.reset();
    quit();
    finish(5);
    EXPECT_EQ(main.pump(), 1U);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"quit", "finish 3"}));
}

} // namespace
} // namespace ov::app::assembly
