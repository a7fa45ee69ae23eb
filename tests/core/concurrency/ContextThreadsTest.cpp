/*
 * Runs helper threads beside an asio io_context and checks both ends of that bond. A thread's
 * answer comes back as a handler posted to the context's executor. One test destroys the context
 * while the thread is busy, and the other runs the context until three answers have arrived.
 */
#include "core/concurrency/ContextThreads.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace ov::context_threads_test {
namespace {

using namespace std::chrono_literals;

TEST(ContextThreads, AContextThatGoesWaitsForItsThreadsAndDropsTheAnswerTheyPostedLate) {
    std::atomic<bool> bodyEnded = false;
    std::atomic<bool> answerRan = false;
    auto answer = std::make_shared<int>(1);
    std::weak_ptr<int> answerAlive = answer;
    {
        asio::io_context context;
        ContextThreads::start(context.get_executor(), "slow answer",
                              [&, executor = context.get_executor(), answer = std::move(answer)]() mutable {
                                  // Keeps the body busy while the enclosing block closes, so the
                                  // context's destructor meets a thread that is still working.
                                  std::this_thread::sleep_for(100ms);
                                  asio::post(executor, [&answerRan, answer] { answerRan = true; });
                                  // Drops the thread's own reference; the posted handler then
                                  // holds the last one, so the weak pointer tells when that
                                  // handler is destroyed.
                                  answer.reset();
                                  bodyEnded = true;
                              });
        // The context is never run: it goes while the thread still works.
    }
    EXPECT_TRUE(bodyEnded) << "the context went before its thread had ended";
    EXPECT_FALSE(answerRan);
    EXPECT_TRUE(answerAlive.expired()) << "the late answer was destroyed with the context's pending work";
}

TEST(ContextThreads, AnswersPostedByItsThreadsReachARunningContext) {
    asio::io_context context;
    // Without the guard, run_for could return for lack of work before a thread had posted. The
    // third answer releases it, so the run ends then instead of after five seconds.
    auto guard = asio::make_work_guard(context);
    std::atomic<int> answers = 0;
    for (int run = 0; run < 3; ++run) {
        ContextThreads::start(context.get_executor(), "quick answer", [&, executor = context.get_executor()] {
            asio::post(executor, [&] {
                if (++answers == 3) {
                    guard.reset();
                }
            });
        });
    }
    context.run_for(5s);
    EXPECT_EQ(answers, 3);
}

} // namespace
} // namespace ov::context_threads_test
