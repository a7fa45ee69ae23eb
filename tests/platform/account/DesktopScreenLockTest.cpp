/*
 * Checks how the screen lock is turned off with the key kept in a file, and how its state is read.
 * A scripted runner stands in for the desktop: it stores each command it is given and then throws
 * or returns a preset status and text. Each case writes or omits the key file, runs turnOff() and
 * compares the failure, the command issued and the log.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/account/DesktopScreenLock.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ov::desktop_screen_lock_test {
namespace {

using testing::runNow;

class ScriptedRunner final : public SystemCommandRunning {
public:
    asio::awaitable<SystemCommandOutput> run(SystemCommand command) override {
        // Stored before the failure, so an empty list means that no command was attempted at all.
        commands.push_back(command);
        if (fails) {
            throw SystemCommandError(SystemCommandFailure::couldNotStart);
        }
        SystemCommandOutput output;
        output.status = status;
        // Read at each call, so a test can change the answer between two calls on the same lock.
        output.standardOutput = printed;
        co_return output;
    }
    asio::awaitable<SystemCommandOutput> stream(SystemCommand command, std::function<void(std::string)>) override {
        auto running = run(std::move(command));
        co_return co_await std::move(running);
    }
    void launchDetached(SystemCommand) override {}
    std::vector<SystemCommand> commands;
    bool fails = false;
    int status = 0;
    std::string printed;
};

TEST(DesktopScreenLock, OnlyTheGeneratedKeyTurnsTheLockOff) {
    const std::string password = "Abcdefghijklmnopqrstuvw1";
    struct Case {
        std::string name;
        std::optional<std::string> key;  // none: no key file
        int status;
        std::optional<ScreenLockFailure> failure;
        bool runs;
    };
    // The key must match exactly: a trailing line break is not trimmed but makes the key unusable,
    // just as an empty or absent file does. In those cases no command may run, while a refusal by
    // the desktop comes from a command that did.
    const std::vector<Case> cases = {
        {"the key", password, 0, std::nullopt, true},
        {"the key and a line break", password + "\n", 0, ScreenLockFailure::noKey, false},
        {"an empty key", "", 0, ScreenLockFailure::noKey, false},
        {"no key file", std::nullopt, 0, ScreenLockFailure::noKey, false},
        {"the desktop refuses", password, 1, ScreenLockFailure::refused, true},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        const auto keyFile = folder.path() / "Display Account Key";
        if (c.key) {
            std::ofstream(keyFile, std::ios::binary) << *c.key;
        }
        auto runner = std::make_shared<ScriptedRunner>();
        runner->status = c.status;
        auto log = std::make_shared<RecordingLogSink>();
        DesktopScreenLock lock(keyFile, *runner, *log);
        std::optional<ScreenLockFailure> failure;
        // Only the lock's own error is turned into a value to compare; another exception escapes
        // and fails the test.
        try {
            runNow(lock.turnOff());
        } catch (const ScreenLockError& error) {
            failure = error.failure();
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(runner->commands.empty(), !c.runs) << c.name;
        if (c.runs) {
            // The command has to carry the password from the file, so this compares its content as
            // well as its kind.
            EXPECT_EQ(runner->commands.at(0),
                      (SystemCommand{SystemCommand::ScreenLockOff{*DisplayAccountPassword::make(password)}}))
                << c.name;
        }
        // Holds in every case, including the refused one: the password must not appear in a log
        // message.
        for (const auto& entry : log->entries()) {
            EXPECT_EQ(entry.message.find(password), std::string::npos) << entry.message;
        }
    }
}

TEST(DesktopScreenLock, TheLocksStateIsReadFromTheDesktopsSwitch) {
    auto runner = std::make_shared<ScriptedRunner>();
    RecordingLogSink log;
    // Reading the state needs no key, so a path without a file will do.
    DesktopScreenLock lock("/nonexistent", *runner, log);
    // The switch tells whether the lock is on, so the answer is inverted: a printed "false" means
    // that isOff() is true.
    runner->printed = "false\n";
    EXPECT_EQ(runNow(lock.isOff()), true);
    runner->printed = "true\n";
    EXPECT_EQ(runNow(lock.isOff()), false);
    runner->fails = true;
    EXPECT_EQ(runNow(lock.isOff()), std::nullopt) << "a status that cannot be read is no answer";
}

} // namespace
} // namespace ov::desktop_screen_lock_test
