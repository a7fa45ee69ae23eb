// The runner behind the command port: a run waits without holding the caller's executor,
// cancelling the caller stops the program, and a case without a tool here starts nothing.

#include "platform/commands/SystemCommandRunner.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>

#include <chrono>

namespace ov::command_runner_test {
namespace {

using namespace std::chrono_literals;

TEST(SystemCommandRunner, CancellingTheCallerStopsTheProgram) {
    asio::io_context io;
    asio::cancellation_signal cancel;
    CommandInvocation sleeper;
    sleeper.executable = "/bin/sleep";
    sleeper.arguments = {"30"};
    sleeper.timeout = TimeSpan::seconds(60);
    auto done = asio::co_spawn(io, SystemCommandRunner::execute(sleeper),
                               asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Meanwhile the executor runs other work: the wait does not hold it.
    asio::steady_timer timer(io, 100ms);
    bool ranMeanwhile = false;
    timer.async_wait([&](const asio::error_code&) {
        ranMeanwhile = true;
        cancel.emit(asio::cancellation_type::terminal);
    });
    io.run();
    EXPECT_TRUE(ranMeanwhile);
    try {
        done.get();
        ADD_FAILURE() << "the run was not stopped";
    } catch (const SystemCommandError& error) {
        EXPECT_EQ(error.which(), SystemCommandFailure::cancelled);
    }
}

TEST(SystemCommandRunner, AContextThatGoesStopsItsCommandsAndJoinsTheirThreads) {
    // Both kinds of run: one the caller's cancellation stops, and one it leaves running to its end.
    const auto before = testsupport::threadBaseline();
    {
        asio::io_context io;
        CommandInvocation sleeper;
        sleeper.executable = "/bin/sleep";
        sleeper.arguments = {"30"};
        sleeper.timeout = TimeSpan::seconds(60);
        for (const bool stopWhenCancelled : {true, false}) {
            asio::co_spawn(io, SystemCommandRunner::execute(sleeper, {}, stopWhenCancelled), asio::detached);
        }
        io.run_for(100ms);
        EXPECT_GE(testsupport::liveThreads(), before + 2) << "each run waits on a thread of its own";
    }
    // Nothing of the runs outlives their context. A run's thread ends only once its program has
    // ended and been reaped, so no program is left behind either.
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << testsupport::liveThreads() << " threads, " << before << " before";
}

TEST(SystemCommandRunner, ACommandWhoseToolIsNotHereStartsNothing) {
    asio::io_context io;
    SystemCommandRunner runner;
    auto done = asio::co_spawn(io, runner.run(SystemCommand{SystemCommand::Query::diskEncryptionActive}), asio::use_future);
    io.run();
    EXPECT_THROW(done.get(), SystemCommandError);
    EXPECT_THROW(runner.launchDetached(SystemCommand{SystemCommand::Query::firewallState}), SystemCommandError);
}

} // namespace
} // namespace ov::command_runner_test
