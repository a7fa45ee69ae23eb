// Administrator batches run for real: rendered batches through dash, read back as transcripts (a
// failure in a middle step and its rollback included), the progress file that refuses a symbolic
// link, the prompt's dismissal, and the whole road as root in a private mount namespace where stub
// tools record what they were given.

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/commands/AdministratorBatchRunner.h"
#include "platform/commands/AdministratorScript.h"
#include "platform/commands/SystemCommandRunner.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace ov::batch_run_test {
namespace {

using Script = AdministratorScript;
using Failure = DisplayAccountChangeFailure;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Scratch {
    std::filesystem::path path;
    explicit Scratch(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("orvane-batch-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

/// A program at `path` with the given shell text.
void program(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

/// Runs an executor's batch through `privilege` as `privilege [before...] /bin/sh -s`.
AdministratorBatchRunner::Executor through(std::string privilege, std::vector<std::string> before = {}) {
    return [privilege, before](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto invocation = AdministratorBatchRunner::shellInvocation(std::move(batch), privilege, before);
        const auto output = co_await SystemCommandRunner::execute(std::move(invocation));
        co_return AdministratorBatchRunner::replyOf(output);
    };
}

/// Runs one batch to its outcome; none: success.
std::optional<Failure> runBatch(AdministratorBatchRunner::Executor executor, AdministratorBatchRunner::Script script,
                                std::shared_ptr<RecordingLogSink> log, bool dryRun = false,
                                std::function<bool()> intact = [] { return true; }) {
    asio::io_context io;
    AdministratorBatchRunner runner(io.get_executor(), dryRun, *log, std::move(executor), std::move(intact));
    // The outcome is kept on this thread: a future would be completed on a thread of asio's own.
    std::exception_ptr outcome;
    asio::co_spawn(io, runner.run(std::move(script), PrivilegedPrompt{"Orvane repairs the link"}),
                   [&outcome](std::exception_ptr failure) { outcome = failure; });
    io.run();
    if (!outcome) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome);
    } catch (const DisplayAccountChangeError& error) {
        return error.failure();
    }
}

/// A line that runs a command of the current step, and on failure reports it and rolls back.
std::string orFail(const std::string& command, const std::string& rollback) {
    return command + " || { S=$?; echo \"OVFAILED:$STEP $S $(($(/bin/date +%s) - T0))\"; " + rollback + "; }";
}

/// A two-step change in a folder with a rollback that undoes step 1 and says whether it could.
std::string twoStepBatch(const std::filesystem::path& folder, const std::string& secondCommand) {
    const auto made = Script::checkedPath((folder / "made by step 1").string());
    auto lines = Script::header();
    lines.push_back("rollback() {");
    for (const auto& line : Script::indented({"step R1", "/bin/rm -f " + made + " || partly", "if /bin/test \"$PARTLY\" = 1; then end_partly; fi",
                                              "echo 'OVFAIL:undone'", "exit 0"})) {
        lines.push_back(line);
    }
    lines.push_back("}");
    lines.push_back("step 1");
    lines.push_back("echo 'making it'");
    lines.push_back(orFail(Script::write(std::string(), made), "rollback"));
    lines.push_back("step 2");
    lines.push_back(orFail(secondCommand, "rollback"));
    lines.push_back("step 3");
    lines.push_back(Script::bestEffort("/bin/false", "the last touch did not take"));
    lines.push_back(Script::doneLine());
    return Script::joined(lines);
}

TEST(AdministratorBatchRun, ABatchThatFinishesIsASuccessAndItsStepsAreLogged) {
    Scratch scratch("done");
    auto log = std::make_shared<RecordingLogSink>();
    const auto batch = twoStepBatch(scratch.path, "/bin/true");
    EXPECT_EQ(runBatch(through("/usr/bin/env"), {batch, batch, std::nullopt}, log), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(scratch.path / "made by step 1"));
    // A step's time is whole seconds of the batch's clock: 0 or 1 here, depending on the tick.
    const auto lines = log->messages(LogCategory::app);
    const std::regex first("Administrator batch step 1 done in [01] s: making it");
    const std::regex last("Administrator batch step 3 done in [01] s, but the last touch did not take");
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return std::regex_match(line, first); }));
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return std::regex_match(line, last); }));
    EXPECT_TRUE(log->contains("The administrator batch finished in "));
}

TEST(AdministratorBatchRun, AFailureInAMiddleStepRollsBackAndReadsAsUndone) {
    Scratch scratch("fail");
    for (const auto& shell : {"/usr/bin/dash", "/usr/bin/bash"}) {
        auto log = std::make_shared<RecordingLogSink>();
        const auto batch = twoStepBatch(scratch.path, "/bin/sh -c 'echo refused; exit 9'");
        // The batch's own transcript, read from a real run.
        CommandInvocation invocation = AdministratorBatchRunner::shellInvocation(batch, shell);
        invocation.arguments = {"-s"};
        const auto printed = ProcessRun::execute(invocation);
        const auto transcript = AdministratorBatchTranscript::of(printed.text());
        ASSERT_EQ(transcript.steps.size(), 3u) << printed.text();
        EXPECT_EQ(transcript.steps[1].id, "2");
        EXPECT_EQ(transcript.steps[1].failedWith, 9);
        EXPECT_EQ(transcript.steps[1].output, std::vector<std::string>{"refused"});
        EXPECT_EQ(transcript.steps[2].id, "R1");
        EXPECT_EQ(transcript.code, "undone");
        EXPECT_FALSE(transcript.isDone);
        EXPECT_FALSE(std::filesystem::exists(scratch.path / "made by step 1")) << "the rollback undid step 1";

        EXPECT_EQ(runBatch(through("/usr/bin/env"), {batch, batch, std::nullopt}, log), Failure::failedAndUndone) << shell;
        EXPECT_TRUE(std::ranges::any_of(log->messages(LogCategory::app), [](const std::string& line) {
            return std::regex_match(line, std::regex("Administrator batch step 2 failed with status 9 in [01] s: refused"));
        }));
        EXPECT_TRUE(log->contains("The administrator batch ended: failedAndUndone after "));
    }
}

TEST(AdministratorBatchRun, ARollbackThatCannotUndoReadsAsPartly) {
    Scratch scratch("partly");
    auto log = std::make_shared<RecordingLogSink>();
    // Where step 1 would make its file stands a folder: the step fails (and the batch goes on to its
    // rollback rather than end at the failed redirection), and the rollback's rm -f cannot take
    // the folder away.
    const auto made = scratch.path / "made by step 1";
    std::filesystem::create_directories(made / "inside");
    const auto batch = twoStepBatch(scratch.path, "/bin/false");
    EXPECT_EQ(runBatch(through("/usr/bin/env"), {batch, batch, std::nullopt}, log), Failure::failedPartly);
    EXPECT_TRUE(log->contains("Administrator batch undo step R1 could not be undone"));
}

TEST(AdministratorBatchRun, TheProgressFileTakesEachStepButNeverFollowsALink) {
    Scratch scratch("progress");
    auto file = SetUpProgressFile::create(scratch.path);
    ASSERT_TRUE(file);
    auto lines = Script::header(Script::checkedPath(file->path().string()));
    for (const auto* id : {"1", "2", "R2"}) {
        lines.push_back(std::string("step ") + id);
    }
    lines.push_back("step 3");
    lines.push_back(Script::doneLine());
    const auto batch = Script::joined(lines);
    CommandInvocation dash;
    dash.executable = "/usr/bin/dash";
    dash.arguments = {"-s"};
    dash.standardInput = batch;
    EXPECT_EQ(ProcessRun::execute(dash).status, 0);
    EXPECT_EQ(readAll(file->path()), "1\n2\nR2\n3\n");
    EXPECT_EQ(file->lastStep(), 3);

    // Replaced by a link to a file of someone else's: the batch (here run as whoever runs the
    // test, root included) appends nothing there, and the reader sees no step.
    const auto target = scratch.path / "not yours";
    std::ofstream(target) << "precious\n7\n";
    file->remove();
    std::filesystem::create_symlink(target, file->path());
    EXPECT_EQ(ProcessRun::execute(dash).status, 0);
    EXPECT_EQ(readAll(target), "precious\n7\n");
    EXPECT_EQ(file->lastStep(), std::nullopt);
    // Gone: the batch does not make it again.
    std::filesystem::remove(file->path());
    EXPECT_EQ(ProcessRun::execute(dash).status, 0);
    EXPECT_FALSE(std::filesystem::exists(file->path()));
    EXPECT_EQ(file->lastStep(), std::nullopt);
}

TEST(AdministratorBatchRun, TheProgressWatchReportsEachNewStepOnceUntilCancelled) {
    Scratch scratch("watch");
    auto file = SetUpProgressFile::create(scratch.path);
    ASSERT_TRUE(file);
    StepExecutor step;
    VirtualClock clock(step);
    std::vector<std::int64_t> reported;
    auto watch = file->watch(step.executor(), clock, [&](DisplayAccountSetUpProgress progress) {
        reported.push_back(progress.startedStep);
    });
    const auto append = [&](const char* text) { std::ofstream(file->path(), std::ios::app) << text; };
    step.runReady();
    append("1\n");
    clock.advance(TimeSpan::milliseconds(250));
    clock.advance(TimeSpan::milliseconds(250));
    append("R1\n2\n");
    clock.advance(TimeSpan::milliseconds(250));
    append("2\n");
    clock.advance(TimeSpan::milliseconds(250));
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 2}));
    watch.cancel();
    step.runReady();
    append("3\n");
    clock.advance(TimeSpan::seconds(1));
    step.runReady();
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 2})) << "a cancelled watch reads no more";
}

TEST(AdministratorBatchRun, TheBatchReachesTheAdministratorsShellOnStandardInputOnly) {
    const auto invocation = AdministratorBatchRunner::shellInvocation("echo 'secret'\n");
    EXPECT_EQ(invocation.executable, "/usr/bin/pkexec");
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{"/bin/sh", "-s"}));
    EXPECT_EQ(invocation.standardInput, "echo 'secret'\n");
    EXPECT_EQ(invocation.timeout, std::nullopt) << "the prompt waits for the person";
    EXPECT_EQ(AdministratorBatchRunner::replyOf({0, "OVDONE 0\n", "note\n"}),
              (AdministratorBatchReply{AdministratorBatchReply::Output{"OVDONE 0\nnote\n"}}));
    EXPECT_EQ(AdministratorBatchRunner::replyOf({3, "OVSTEP:1 0\n", ""}),
              (AdministratorBatchReply{AdministratorBatchReply::Error{3, "OVSTEP:1 0\n"}}));
}

TEST(AdministratorBatchRun, TheRunnerAnswersADismissedPromptADamagedCopyAndADryRun) {
    Scratch scratch("prompt");
    const auto dismissing = scratch.path / "pkexec";
    program(dismissing, "echo 'Error executing command as another user: Request dismissed' >&2\nexit 126\n");
    const auto refusing = scratch.path / "refusing";
    program(refusing, "echo 'Error executing command as another user: Not authorized' >&2\nexit 127\n");
    const AdministratorBatchRunner::Script script{"echo 'OVDONE 0'\n", "echo 'OVDONE 0'\n", std::nullopt};

    auto log = std::make_shared<RecordingLogSink>();
    EXPECT_EQ(runBatch(through(dismissing.string()), script, log), Failure::cancelled);
    EXPECT_TRUE(log->contains("The administrator prompt was cancelled"));

    log = std::make_shared<RecordingLogSink>();
    EXPECT_EQ(runBatch(through(refusing.string()), script, log), Failure::failedAndUndone);
    EXPECT_TRUE(log->contains("The administrator batch did not run (error 127): Error executing command as another user: Not authorized"));

    log = std::make_shared<RecordingLogSink>();
    bool asked = false;
    EXPECT_EQ(runBatch(through(dismissing.string()), script, log, false, [&] { asked = true; return false; }), Failure::damaged);
    EXPECT_TRUE(asked);

    log = std::make_shared<RecordingLogSink>();
    asked = false;
    EXPECT_EQ(runBatch(through(dismissing.string()), {"secret text", "logged text", "secret"}, log, true,
                       [&] { asked = true; return false; }),
              std::nullopt);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(log->contains("Dry run: the administrator batch is not run\nlogged text"));
    EXPECT_FALSE(log->contains("secret"));
}

// Where pkexec is not installed nothing runs, and the log says so, never a bare "error 0".
TEST(AdministratorBatchRun, ABatchWithoutPkexecSaysItIsNotInstalled) {
    if (AdministratorBatchRunner::pkexecIsInstalled()) {
        GTEST_SKIP() << "pkexec is installed here, so its absence cannot be met";
    }
    const AdministratorBatchRunner::Script script{"echo 'OVDONE 0'\n", "echo 'OVDONE 0'\n", std::nullopt};
    auto log = std::make_shared<RecordingLogSink>();
    EXPECT_EQ(runBatch(AdministratorBatchRunner::pkexecExecutor(), script, log), Failure::failedAndUndone);
    EXPECT_TRUE(log->contains("The administrator batch did not run: pkexec is not installed (/usr/bin/pkexec)"));
    EXPECT_FALSE(log->contains("error 0"));
}

TEST(AdministratorBatchRun, AsRootInAPrivateMountNamespaceStubToolsGetTheValuesAndThePasswordOnlyOnInput) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the batch runs as the administrator in a mount namespace of its own";
    }
    Scratch scratch("root");
    const auto record = scratch.path / "record";
    // Each stub prints what it was given as arguments and on standard input, into the record.
    const auto stub = scratch.path / "stub";
    program(stub, "{ printf 'args:'; printf ' [%s]' \"$@\"; printf '\\n'; } >>'" + record.string() +
                      "'\ninput=$(/bin/cat)\nprintf 'input:%s\\n' \"$input\" >>'" + record.string() +
                      "'\necho \"$(/usr/bin/basename \"$0\"): got $input\"\n");
    const auto password = DisplayAccountPassword::random();
    const std::string fullName = "Orvane's \"display\" $HOME `id`\nsecond line";
    auto lines = Script::header();
    lines.push_back("step 1");
    lines.push_back(orFail("/usr/sbin/useradd --comment " + Script::quoted(fullName) + " --create-home orvane </dev/null",
                           "echo 'OVFAIL:undone'; exit 0"));
    lines.push_back("step 2");
    lines.push_back(orFail("printf '%s\\n' " + Script::quoted("orvane:" + password.text()) + " | /usr/sbin/chpasswd",
                           "echo 'OVFAIL:partly'; exit 0"));
    lines.push_back(Script::doneLine());
    const auto batch = Script::joined(lines);
    // In the namespace, the stub stands at the tools' own paths; the system's tools stay untouched.
    const std::string mounts = "/bin/mount --bind '" + stub.string() + "' /usr/sbin/useradd && /bin/mount --bind '" +
                               stub.string() + "' /usr/sbin/chpasswd && exec \"$@\"";
    auto log = std::make_shared<RecordingLogSink>();
    const auto outcome = runBatch(through("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", mounts, "sh"}),
                                  {batch, "(logged form)", password.text()}, log);
    if (outcome && !std::filesystem::exists(record)) {
        GTEST_SKIP() << "no private mount namespace could be made here";
    }
    EXPECT_EQ(outcome, std::nullopt);
    const auto recorded = readAll(record);
    EXPECT_NE(recorded.find("args: [--comment] [" + fullName + "] [--create-home] [orvane]\ninput:\n"), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find("args: []\ninput:orvane:" + password.text() + "\n"), std::string::npos) << recorded;
    // The stub echoed the password in its output; the log holds "<pw>" in its place.
    for (const auto& entry : log->entries()) {
        EXPECT_EQ(entry.message.find(password.text()), std::string::npos) << entry.message;
    }
    EXPECT_TRUE(log->contains("chpasswd: got orvane:<pw>"));
}

} // namespace
} // namespace ov::batch_run_test
