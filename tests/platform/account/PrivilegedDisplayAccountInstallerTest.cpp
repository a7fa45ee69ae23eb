/*
 * Runs PrivilegedDisplayAccountInstaller against a scripted administrator and checks the progress
 * it reports, the failures it throws and what it leaves behind. Harness connects the installer to
 * a real AdministratorBatchRunner whose prompt is replaced by a coroutine that receives the batch
 * and returns a reply. All coroutines run on one StepExecutor and time comes from a VirtualClock,
 * so outcome() has to drive both by turns. The installer works in a temporary folder, which lets
 * the tests count leftover files.
 */
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/account/PrivilegedDisplayAccountInstaller.h"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace ov::privileged_display_account_installer_test {
namespace {

using Failure = DisplayAccountChangeFailure;

// A set-up with nothing optional in it. The tests here are about running a batch, not about what
// it contains.
DisplayAccountSetUp plan() {
    DisplayAccountSetUp setUp;
    setUp.record = DisplayAccountRecord::make({"orvane", std::nullopt, std::nullopt}, WallClockDate(7.5e8),
                                              InstallationID::random(), {});
    setUp.application = ApplicationRelocation{ApplicationRelocation::AlreadyInPlace{"/usr/lib/orvane"}};
    setUp.restarts = false;
    return setUp;
}

/// An installer whose administrator runs `answer` in place of the system's prompt.
struct Harness {
    using Answer = std::function<asio::awaitable<AdministratorBatchReply>(std::string batch)>;

    explicit Harness(Answer answer, DisplayAccountScripts scripts = {"app.orvane.Orvane", "orvane", std::nullopt,
                                                                     AccountShortName::make("alice")})
        : runner(std::make_shared<AdministratorBatchRunner>(
              step.executor(), false, *log,
              [this, answer](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
                  // Kept before the answer runs, and as a copy because the next line moves the
                  // batch away. An empty list therefore proves that the administrator was not
                  // asked at all.
                  batches.push_back(batch);
                  auto reply = co_await answer(std::move(batch));
                  co_return reply;
              },
              [] { return true; })),
          installer(*runner, std::move(scripts), [] { return *DisplayAccountPassword::make(password); }, *log,
                    step.executor(), clock, folder.path()) {}

    /// Runs `work` while the virtual clock moves on in steps of 250 ms; the failure it threw.
    std::optional<Failure> outcome(asio::awaitable<void> work) {
        bool ended = false;
        std::exception_ptr thrown;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error) {
            ended = true;
            thrown = error;
        });
        // Forty rounds of 250 ms give the work ten seconds of virtual time. Work that hangs then
        // fails the expectation below instead of looping forever.
        for (int i = 0; i < 40 && !ended; ++i) {
            step.runReady();
            clock.advance(TimeSpan::milliseconds(250));
        }
        // The last advance may have woken a coroutine, so whatever it made ready is run once more
        // before judging.
        step.runReady();
        EXPECT_TRUE(ended);
        if (!thrown) {
            return std::nullopt;
        }
        // Only DisplayAccountChangeError is turned into a value. Any other exception leaves this
        // method and fails the test, so it cannot be mistaken for success, which is the empty
        // result above.
        try {
            std::rethrow_exception(thrown);
        } catch (const DisplayAccountChangeError& error) {
            return error.failure();
        }
    }

    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path()), {}));
    }

    static constexpr const char* password = "Abcdefghijklmnopqrstuvw1";
    testing::TemporaryFolder folder;
    // The order of these members matters: the clock is built on the executor, the runner uses the
    // executor and the log, and the installer uses them all. Being declared last, the installer is
    // built last and destroyed first.
    StepExecutor step;
    VirtualClock clock{step};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<std::string> batches;
    std::shared_ptr<AdministratorBatchRunner> runner;
    PrivilegedDisplayAccountInstaller installer;
};

asio::awaitable<AdministratorBatchReply> answered(std::string text) {
    co_return AdministratorBatchReply{AdministratorBatchReply::Output{std::move(text)}};
}

TEST(PrivilegedDisplayAccountInstaller, ASetUpReportsTheStepsItsBatchBeginsAndLeavesNoProgressFile) {
    std::vector<std::int64_t> reported;
    // The answer has to be given to the harness before the harness has a clock. The pointer is
    // filled in after construction, and the coroutine reads it only once outcome() runs the work.
    VirtualClock* clock = nullptr;
    Harness harness([&clock](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
        // The batch appends each step to the progress file named in its step function.
        std::smatch found;
        const std::regex named("of='([^']+)'");
        EXPECT_TRUE(std::regex_search(batch, found, named));
        const std::string path = found[1];
        // Four writes trace the reporting. "0" reports 0; "2" and "4" arrive together, so only 4
        // is reported; the second "4" is no news; and of "5" and "R0" only 5 is reported. That
        // gives 0, 4, 5.
        for (const char* steps : {"0\n", "2\n4\n", "4\n", "5\nR0\n"}) {
            std::ofstream(path, std::ios::app) << steps;
            // Half a second of virtual time between writes lets the installer read the file before
            // the next one. Without it several writes would be seen as one.
            co_await clock->sleepFor(TimeSpan::milliseconds(500));
        }
        co_return AdministratorBatchReply{AdministratorBatchReply::Output{"OVSTEP:0 0\nOVDONE 1\n"}};
    });
    clock = &harness.clock;
    const auto outcome = harness.outcome(harness.installer.setUp(
        plan(), PrivilegedPrompt{"Orvane sets up its account"},
        [&](DisplayAccountSetUpProgress progress) { reported.push_back(progress.startedStep); }));
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{0, 4, 5}));
    EXPECT_EQ(harness.filesInFolder(), 0u);
    ASSERT_EQ(harness.batches.size(), 1u);
    EXPECT_NE(harness.batches[0].find("'orvane:" + std::string(Harness::password) + "' | /usr/sbin/chpasswd"), std::string::npos);
    EXPECT_TRUE(harness.log->contains("The account picture is skipped: this copy has no image for it"));
    // Looks through all messages logged during the run, since the batch itself does hold the
    // password.
    for (const auto& entry : harness.log->entries()) {
        EXPECT_EQ(entry.message.find(Harness::password), std::string::npos) << entry.message;
    }
}

TEST(PrivilegedDisplayAccountInstaller, FailuresComeBackAsTheRunnerOrTheRenderingDecides) {
    struct Case {
        std::string name;
        AdministratorBatchReply reply;
        Failure failure;
    };
    // For output, the word after OVFAIL decides the failure: undone, autologin or account. A
    // dismissed prompt has no output and is recognised by its error number.
    const std::vector<Case> cases = {
        {"a failed step undone", {AdministratorBatchReply::Output{"OVSTEP:4 0\nOVFAILED:4 1 0\nOVFAIL:undone\n"}},
         Failure::failedAndUndone},
        {"automatic login refused", {AdministratorBatchReply::Output{"OVSTEP:7 0\nOVFAILED:7 1 0\nOVFAIL:autologin\n"}},
         Failure::autoLoginRefused},
        {"the account kept", {AdministratorBatchReply::Output{"OVSTEP:7 0\nOVKEPT:R3\nOVFAIL:account\n"}}, Failure::accountKept},
        {"a dismissed prompt", {AdministratorBatchReply::Error{AdministratorBatchReply::Error::cancelledNumber, ""}},
         Failure::cancelled},
    };
    for (const auto& c : cases) {
        // The reply lives in the closure, not in the coroutine's frame. The harness keeps the
        // closure for as long as the coroutine may run, so reading it there is valid.
        Harness harness([reply = c.reply](std::string) -> asio::awaitable<AdministratorBatchReply> { co_return reply; });
        EXPECT_EQ(harness.outcome(harness.installer.setUp(plan(), {"set up"}, [](DisplayAccountSetUpProgress) {})), c.failure)
            << c.name;
        EXPECT_EQ(harness.filesInFolder(), 0u) << c.name;
    }

    // The blank in "app orvane" makes the rendering itself fail. Nothing has been changed at that
    // point, so the result is the same as for a batch that failed and was undone, and the refused
    // value goes to the log.
    Harness unwritable([](std::string) { return answered("OVDONE 0\n"); },
                       {"app orvane", "orvane", std::nullopt, std::nullopt});
    EXPECT_EQ(unwritable.outcome(unwritable.installer.setUp(plan(), {"set up"}, [](DisplayAccountSetUpProgress) {})),
              Failure::failedAndUndone);
    EXPECT_TRUE(unwritable.batches.empty()) << "nothing ran";
    EXPECT_TRUE(unwritable.log->contains("The setup batch could not be written: app orvane"));
    EXPECT_EQ(unwritable.filesInFolder(), 0u);
}

TEST(PrivilegedDisplayAccountInstaller, AStopRunsItsBatchWithoutAProgressFile) {
    Harness harness([](std::string) { return answered("OVSTEP:R0 0\nOVDONE 0\n"); });
    const auto restore = DisplayAccountPlan::stop(plan().record, {});
    EXPECT_EQ(harness.outcome(harness.installer.stop(restore, {"stop"})), std::nullopt);
    ASSERT_EQ(harness.batches.size(), 1u);
    // The batch must be the rendered text, character for character; a stop has no progress to
    // follow and adds nothing to it.
    EXPECT_EQ(harness.batches[0], DisplayAccountScript::stop(restore));
    EXPECT_EQ(harness.filesInFolder(), 0u);
}

TEST(PrivilegedDisplayAccountInstaller, TheLoggedBatchNeverShowsThePasswordNorItsEncoding) {
    const std::string password = "Abcdefghijklmnopqrstuvw1";
    const auto batch = "printf '%s\\n' 'orvane:" + password + "' | chpasswd\nprintf '%s' 'QWJjZGVmZ2hpamtsbW5vcHFyc3R1dncx' | base64 -d\n";
    // Masking has to catch both forms the batch contains, the plain password inside the chpasswd
    // line and its base64 text for the key file. The text around them, quotes included, stays as
    // it was.
    EXPECT_EQ(PrivilegedDisplayAccountInstaller::masked(batch, password),
              "printf '%s\\n' 'orvane:<pw>' | chpasswd\nprintf '%s' '<pw>' | base64 -d\n");
    EXPECT_EQ(PrivilegedDisplayAccountInstaller::masked(batch, ""), batch);
}

} // namespace
} // namespace ov::privileged_display_account_installer_test
