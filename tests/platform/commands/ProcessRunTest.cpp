// The command runner's process handling, with real programs as fixtures: the environment a program
// sees, its status and output, the output cap, time-outs against a program that ignores SIGTERM,
// a grandchild that keeps the output open, standard input and line delivery.

#include "platform/commands/ProcessRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::process_run_test {
namespace {

using namespace std::chrono_literals;

CommandInvocation shell(std::string script, std::optional<TimeSpan> timeout = TimeSpan::seconds(15)) {
    CommandInvocation invocation;
    invocation.executable = "/bin/sh";
    invocation.arguments = {"-c", std::move(script)};
    invocation.timeout = timeout;
    return invocation;
}

std::optional<SystemCommandFailure> failureOf(const CommandInvocation& invocation, const ProcessRun::LineCallback& onLine = {},
                                              const ProcessCancel* cancel = nullptr) {
    try {
        ProcessRun::execute(invocation, onLine, cancel);
        return std::nullopt;
    } catch (const SystemCommandError& error) {
        return error.which();
    }
}

/// Whether the process runs; a zombie (ended, not yet reaped by whoever adopted it) does not.
bool isAlive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ProcessRun, ReturnsStatusAndBothStreamsOfPrograms) {
    struct Case {
        const char* what;
        CommandInvocation invocation;
        SystemCommandOutput expected;
    };
    CommandInvocation env;
    env.executable = "/usr/bin/env";
    CommandInvocation silent;
    silent.executable = "/bin/true";
    CommandInvocation cat;
    cat.executable = "/bin/cat";
    cat.standardInput = "a value with 'quotes', $HOME and `ls`\nsecond line\n";
    const std::vector<Case> cases{
        {"env sees only the fixed environment", env, {0, "LC_ALL=C\nPATH=/usr/bin:/bin:/usr/sbin:/sbin\n", ""}},
        {"a silent program", silent, {0, "", ""}},
        {"a failing status is returned, not thrown", shell("echo out; echo err >&2; exit 3"), {3, "out\n", "err\n"}},
        {"a program ended by a signal", shell("kill -9 $$"), {128 + SIGKILL, "", ""}},
        {"standard input reaches the program whole", cat, {0, cat.standardInput, ""}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ProcessRun::execute(testCase.invocation), testCase.expected) << testCase.what;
    }
}

TEST(ProcessRun, AProgramThatCannotStartIsCouldNotStart) {
    for (const char* path : {"/nonexistent/tool", "relative/tool", "bin/sh", "", "/etc/hostname"}) {
        CommandInvocation invocation;
        invocation.executable = path;
        EXPECT_EQ(failureOf(invocation), SystemCommandFailure::couldNotStart) << path;
        EXPECT_THROW(ProcessRun::launchDetached(invocation), SystemCommandError) << path;
    }
}

TEST(ProcessRun, OutputOfExactlyTheCapIsKeptAndOneByteMoreStopsTheProgram) {
    constexpr std::size_t cap = 4096;
    auto exact = shell("/usr/bin/head -c 4096 /dev/zero");
    exact.outputCap = cap;
    EXPECT_EQ(ProcessRun::execute(exact).standardOutput.size(), cap);

    // The one byte over comes in a chunk of its own, after the cap was reached exactly.
    auto over = shell("/usr/bin/head -c 4096 /dev/zero; sleep 0.2; /usr/bin/head -c 1 /dev/zero; sleep 30");
    over.outputCap = cap;
    EXPECT_EQ(failureOf(over), SystemCommandFailure::outputTooLarge);

    auto overOnError = shell("/usr/bin/head -c 4097 /dev/zero >&2; sleep 30");
    overOnError.outputCap = cap;
    EXPECT_EQ(failureOf(overOnError), SystemCommandFailure::outputTooLarge);
}

TEST(ProcessRun, WithALineCallbackOutputOverTheCapIsDroppedAndEveryLineStillArrives) {
    auto invocation = shell("i=0; while [ $i -lt 300 ]; do echo \"line $i\"; i=$((i+1)); done");
    invocation.outputCap = 100;
    std::vector<std::string> lines;
    const auto output = ProcessRun::execute(invocation, [&](std::string line) { lines.push_back(std::move(line)); });
    EXPECT_EQ(output.status, 0);
    EXPECT_LE(output.standardOutput.size(), 100u);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 299");
}

TEST(ProcessRun, LinesAreCutAtCarriageReturnsAndLineFeedsAndTheLastOneArrivesAtTheEnd) {
    std::vector<std::string> lines;
    const auto output = ProcessRun::execute(shell("printf 'a\\r\\nb\\n\\377c'"),
                                            [&](std::string line) { lines.push_back(std::move(line)); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "\xEF\xBF\xBD" "c"}));
    EXPECT_EQ(output.standardOutput, "a\r\nb\n\377c");
    EXPECT_EQ(output.text(), "a\r\nb\n\xEF\xBF\xBD" "c\n");
}

TEST(ProcessRun, ATimeOutStopsEvenAProgramThatIgnoresSigtermAndItsWholeGroup) {
    // The shell ignores TERM, and so does the sleep it starts (ignored signals stay ignored); both
    // print their process ids first.
    std::vector<pid_t> pids;
    auto invocation = shell("trap '' TERM; echo $$; sleep 60 & echo $!; wait", TimeSpan::milliseconds(300));
    EXPECT_EQ(failureOf(invocation, [&](std::string line) { pids.push_back(std::stoi(line)); }),
              SystemCommandFailure::timedOut);
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_FALSE(isAlive(pids[0])) << "the program outlived its stop";
    // SIGKILL reached the child too; it may take the kernel a moment to finish it.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (isAlive(pids[1]) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(isAlive(pids[1])) << "the program's child outlived its stop";
}

TEST(ProcessRun, AStopsFirstReasonWins) {
    ProcessCancel cancel;
    cancel.fire();
    EXPECT_EQ(failureOf(shell("sleep 30", TimeSpan::seconds(1)), {}, &cancel), SystemCommandFailure::cancelled);
    // A time-out that passed before the cancellation was looked at is the reason.
    EXPECT_EQ(failureOf(shell("sleep 30", TimeSpan::zero), {}, &cancel), SystemCommandFailure::timedOut);
}

TEST(ProcessRun, AGrandchildThatKeepsTheOutputOpenDelaysTheResultOnlyBriefly) {
    const auto started = std::chrono::steady_clock::now();
    const auto output = ProcessRun::execute(shell("sleep 60 & echo $!"));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(output.status, 0);
    const pid_t grandchild = std::stoi(output.standardOutput);
    // Not a measure of speed: waiting for the grandchild would take the whole minute.
    EXPECT_LT(took, 30s);
    EXPECT_TRUE(isAlive(grandchild)) << "a program that ended by itself keeps what it left running";
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRun, AProgramStartsWithNoSignalBlockedWhateverTheCallerBlocks) {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &quit, &previous);
    const auto output = ProcessRun::execute(shell("/bin/grep -E '^Sig(Blk|Ign)' /proc/self/status"));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The C library keeps two real-time signals of its own (32 and 33) as it likes; the others are
    // neither blocked nor ignored.
    const auto lines = output.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        const auto set = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
        EXPECT_EQ(set & ~0x180000000ULL, 0u) << line;
    }
}

TEST(ProcessRun, ProgramsInheritNoDescriptorOfTheCallerBeyondTheirStandardStreams) {
    // A descriptor without close-on-exec, as a listening socket of the program's network library is.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string probe = "/proc/self/fd/" + std::to_string(ends[1]);
    const auto output = ProcessRun::execute(shell("if [ -e " + probe + " ]; then echo inherited; else echo closed; fi"));
    EXPECT_EQ(output.lines(), std::vector<std::string>{"closed"});

    // A detached program, which outlives the caller: it writes what it sees into a file.
    const auto file = std::filesystem::temp_directory_path() / ("process-run-detached-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    ProcessRun::launchDetached(shell("if [ -e " + probe + " ]; then echo inherited; else echo closed; fi > " +
                                     file.string() + ".part && mv " + file.string() + ".part " + file.string()));
    for (int wait = 0; wait < 200 && !std::filesystem::exists(file); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::ifstream seen(file);
    std::string line;
    std::getline(seen, line);
    EXPECT_EQ(line, "closed");
    std::filesystem::remove(file);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ProcessRun, TheSessionEnvironmentIsAClosedListOfTheDesktopsVariables) {
    ::setenv("DISPLAY", ":7", 1);
    ::setenv("ORVANE_TEST_SECRET", "not for children", 1);
    const auto variables = ProcessRun::environment(CommandEnvironment::session);
    EXPECT_NE(std::ranges::find(variables, "DISPLAY=:7"), variables.end());
    EXPECT_NE(std::ranges::find(variables, "PATH=/usr/bin:/bin:/usr/sbin:/sbin"), variables.end());
    for (const auto& variable : variables) {
        EXPECT_FALSE(variable.starts_with("ORVANE_TEST_SECRET")) << variable;
    }
    ::unsetenv("ORVANE_TEST_SECRET");
}

} // namespace
} // namespace ov::process_run_test
