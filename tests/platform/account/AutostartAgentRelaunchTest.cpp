/*
 * Exercises the relaunch of the app through an account's autostart entry without starting
 * anything. Account supplies a temporary home and an environment whose callbacks return fixed
 * values and collect the launched commands in memory. A test installs the entry or leaves it out,
 * runs one of the relaunch's coroutines to its end with await, then compares the answer, the
 * collected waiter and the log. The last test pins the entry's literal path and the label that the
 * live environment derives from the program's identifier.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/account/AutostartAgentRelaunch.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace ov::autostart_agent_relaunch_test {
namespace {

/// An account whose home is a temporary folder, and the waiters the relaunch launches.
struct Account {
    testing::TemporaryFolder home;
    RecordingLogSink log;
    std::vector<SystemCommand> launched;
    // Looked up when a launch happens, not when the environment is built, so it may be set before
    // or after environment().
    bool launchFails = false;

    // The launch callback captures this account by address, so the account must stay in place and
    // outlive the relaunch built from it; the tests declare it first for that reason.
    AutostartAgentRelaunch::Environment environment(std::optional<AgentLabel> label) {
        AutostartAgentRelaunch::Environment environment;
        environment.label = std::move(label);
        environment.home = home.path();
        environment.reopening.executable = [] { return std::filesystem::path("/opt/orvane/bin/orvane"); };
        environment.reopening.processId = [] { return std::int32_t{4242}; };
        // The throw comes before the push, so a failed launch leaves `launched` empty.
        environment.reopening.launchDetached = [this](const SystemCommand& command) {
            if (launchFails) {
                throw SystemCommandError(SystemCommandFailure::couldNotStart);
            }
            launched.push_back(command);
        };
        return environment;
    }
    /// The agent's entry, as the set-up batch writes it into the account.
    void installEntry(const AgentLabel& label) {
        // Taken from the code under test, so this helper follows the entry wherever it goes; the
        // literal path is checked only in the last test.
        const auto entry = AutostartAgentRelaunch::entryPath(home.path(), label);
        std::filesystem::create_directories(entry.parent_path());
        // The stream is a temporary, so the file is closed, and its text written out, before the
        // relaunch can look for it.
        std::ofstream(entry) << "[Desktop Entry]\n";
    }
};

AgentLabel agentLabel() { return *AgentLabel::make("app.orvane.Orvane.display-account"); }

// run() returns once the coroutine has finished and its handler has stored the answer; value()
// throws if the handler did not run.
bool await(asio::awaitable<bool> work) {
    asio::io_context context;
    std::optional<bool> answer;
    asio::co_spawn(context, std::move(work), [&](std::exception_ptr, bool value) { answer = value; });
    context.run();
    return answer.value();
}

TEST(AutostartAgentRelaunch, AnInstalledAgentStartsTheProgramOnceThisProcessHasEndedAfterTheDelay) {
    struct Case {
        std::optional<TimeSpan> delay;  // none: the hand-over
        std::int64_t seconds;
    };
    // Delays become whole seconds, rounded up so the start is not early: 2500 ms gives 3, while 2
    // s stays 2. A negative delay is clamped, so -4 s gives 0, the same as the hand-over.
    const Case cases[] = {
        {std::nullopt, 0},
        {TimeSpan::milliseconds(2500), 3},
        {TimeSpan::seconds(2), 2},
        {TimeSpan::seconds(-4), 0},
    };
    for (const auto& c : cases) {
        Account account;
        account.installEntry(agentLabel());
        AutostartAgentRelaunch relaunch(account.log, account.environment(agentLabel()));
        EXPECT_TRUE(await(c.delay ? relaunch.restartAfterExit(*c.delay) : relaunch.handOver())) << c.seconds;
        // Has to stop the test on a mismatch, because front() on an empty vector is undefined.
        ASSERT_EQ(account.launched.size(), 1u);
        const auto* waiter = std::get_if<SystemCommand::ReopenAfterExit>(&account.launched.front().value);
        ASSERT_NE(waiter, nullptr);
        EXPECT_EQ(waiter->pid, 4242);
        EXPECT_EQ(waiter->delay, c.seconds);
        EXPECT_EQ(waiter->bundle, "/opt/orvane/bin/orvane");
        EXPECT_TRUE(account.log.contains("The Display account's agent starts the app " + std::to_string(c.seconds) +
                                         " s after this process has ended"));
    }
}

TEST(AutostartAgentRelaunch, WithoutAnAgentOrAWaiterNothingIsArrangedAndTheCallerIsToldSo) {
    const std::string notLoaded = "The Display account's agent is not loaded, so the session cannot start the app";
    {
        // A program without an identifier has no label: nothing is looked for and nothing runs.
        Account account;
        // The entry is present, so the missing label is the one reason left for the refusal.
        account.installEntry(agentLabel());
        AutostartAgentRelaunch relaunch(account.log, account.environment(std::nullopt));
        EXPECT_FALSE(await(relaunch.handOver()));
        EXPECT_FALSE(await(relaunch.restartAfterExit(TimeSpan::seconds(1))));
        EXPECT_TRUE(account.launched.empty());
        EXPECT_TRUE(account.log.contains(notLoaded));
    }
    {
        // An account the set-up never gave the entry (an ordinary one).
        Account account;
        AutostartAgentRelaunch relaunch(account.log, account.environment(agentLabel()));
        EXPECT_FALSE(await(relaunch.handOver()));
        EXPECT_TRUE(account.launched.empty());
        EXPECT_TRUE(account.log.contains(notLoaded));
    }
    {
        Account account;
        account.installEntry(agentLabel());
        // Label and entry are both in place here, so the relaunch gets as far as the launch and
        // fails there.
        account.launchFails = true;
        AutostartAgentRelaunch relaunch(account.log, account.environment(agentLabel()));
        EXPECT_FALSE(await(relaunch.handOver()));
        EXPECT_TRUE(account.log.contains("The wait for the agent's start could not begin: couldNotStart"));
        // The line announcing the start must not appear when the waiter could not be launched.
        EXPECT_FALSE(account.log.contains("s after this process has ended"));
    }
}

TEST(AutostartAgentRelaunch, TheAgentsEntryIsWhereTheSetUpWritesIt) {
    EXPECT_EQ(AutostartAgentRelaunch::entryPath("/home/orvane", agentLabel()),
              "/home/orvane/.config/autostart/app.orvane.Orvane.display-account.desktop");
    const auto live = AutostartAgentRelaunch::Environment::live("app.orvane.Orvane");
    EXPECT_EQ(live.label, agentLabel());
    EXPECT_FALSE(AutostartAgentRelaunch::Environment::live("").label);
}

} // namespace
} // namespace ov::autostart_agent_relaunch_test
