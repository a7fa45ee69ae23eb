// The closed command set: each case's program, arguments and time-out, the waiters' values passed
// as positional parameters, the command-line pattern, and the waiters run for real.

#include "platform/commands/ProcessRun.h"
#include "ports/system/SystemCommand.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace ov::system_command_test {
namespace {

using namespace std::chrono_literals;
using Arguments = std::vector<std::string>;

// The result of make is dereferenced without a check, so this text has to stay one that AgentLabel
// accepts. It returns as the last part of the "gui/501/" targets below.
AgentLabel label() { return *AgentLabel::make("app.orvane.Orvane.display-account"); }

TEST(SystemCommand, EveryCaseHasItsProgramArgumentsAndTimeOut) {
    // hasTool says whether the command can run on this platform. Program, arguments and time-out
    // are compared in either case, since a command can be asked for them without its tool being
    // there.
    struct Case {
        SystemCommand command;
        std::string executable;
        Arguments arguments;
        bool hasTool;
    };
    // Only the ScreenLockOff case carries this password, but the loop below looks for it in the
    // arguments of all the cases.
    const auto password = DisplayAccountPassword::make("ABCDEFGHIJKLMNOPQRSTUVWX");
    const std::vector<Case> cases{
        {{SystemCommand::ScreenLockOff{*password}}, "/usr/bin/gsettings",
         {"set", "org.gnome.desktop.screensaver", "lock-enabled", "false"}, true},
        {{SystemCommand::GeneratedUID{*AccountShortName::make("orvane")}}, "/usr/bin/dscl",
         {".", "-read", "/Users/orvane", "GeneratedUID"}, false},
        {{SystemCommand::AccountsWithFullName{*AccountFullName::make("Orvane Display")}}, "/usr/bin/dscl",
         {".", "-search", "/Users", "RealName", "Orvane Display"}, false},
        {{SystemCommand::PrintAgent{501, label()}}, "/bin/launchctl",
         {"print", "gui/501/app.orvane.Orvane.display-account"}, false},
        {{SystemCommand::Query::screensSleepNow}, "/usr/bin/xset", {"dpms", "force", "off"}, true},
        {{SystemCommand::Query::screenLockStatus}, "/usr/bin/gsettings",
         {"get", "org.gnome.desktop.screensaver", "lock-enabled"}, true},
        {{SystemCommand::Query::diskEncryptionActive}, "/usr/bin/fdesetup", {"isactive"}, false},
        {{SystemCommand::Query::powerCapabilities}, "/usr/bin/pmset", {"-g", "cap"}, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.command.executable(), testCase.executable);
        EXPECT_EQ(testCase.command.arguments(), testCase.arguments) << testCase.executable;
        EXPECT_EQ(testCase.command.timeout(), TimeSpan::seconds(15)) << testCase.executable;
        EXPECT_EQ(testCase.command.hasToolHere(), testCase.hasTool) << testCase.executable;
        // The password never stands in an argument list.
        for (const auto& argument : testCase.command.arguments()) {
            EXPECT_EQ(argument.find(password->text()), std::string::npos);
        }
    }
}

TEST(SystemCommand, TheWaitersHaveNoTimeOutClampTheirDelayAndTakeTheirValuesAsParameters) {
    // Only the delay varies. 42 is the process to wait for, and 501 with the label makes up the
    // "gui/501/" target.
    const auto kick = [](std::int64_t delay) { return SystemCommand{SystemCommand::KickstartAfterExit{42, delay, 501, label()}}; };
    // The delay is held between 0 and 600 seconds: -5 is written as 0, 30 stays, and 900 and 3600
    // both become 600.
    for (const auto& [delay, written] : std::vector<std::pair<std::int64_t, std::string>>{{-5, "0"}, {30, "30"}, {900, "600"}, {3600, "600"}}) {
        // After "sh -c" and the script text, the next word is $0 and the ones after it $1 and up.
        // So 42 is $0, the delay $1 and the target $2, and changing the order here means changing
        // the script with it.
        EXPECT_EQ(kick(delay).arguments(), (Arguments{"-c", std::string(SystemCommand::kickstartWaiter), "42", written,
                                                      "gui/501/app.orvane.Orvane.display-account"}));
        // The waiter lasts as long as the process it waits for, which has no known end, so a
        // time-out would cut it off.
        EXPECT_EQ(kick(delay).timeout(), std::nullopt);
    }
    // The two paths differ on purpose. The first names the program to look for among the running
    // ones and the second the copy to start, so a mix-up would show in the arguments.
    const SystemCommand reopen{SystemCommand::ReopenAfterExit{42, 1, "/opt/orvane/bin/orvane", "/home/a/.local/bin/orvane", false}};
    EXPECT_EQ(reopen.executable(), "/bin/sh");
    EXPECT_EQ(reopen.timeout(), std::nullopt);
    EXPECT_EQ(reopen.arguments(), (Arguments{"-c", std::string(SystemCommand::reopenWaiter), "42", "1",
                                             "^/opt/orvane/bin/orvane( |$)", "/usr/bin/env", "/home/a/.local/bin/orvane"}));
    const SystemCommand open{SystemCommand::OpenAfterExit{42, "/home/a/x y/orvane"}};
    // The blank in "x y" stays inside one argument; nothing is quoted or escaped, because no shell
    // parses this list.
    EXPECT_EQ(open.arguments(),
              (Arguments{"-c", std::string(SystemCommand::openWaiter), "42", "/usr/bin/env", "/home/a/x y/orvane"}));
    EXPECT_EQ(open.invocation().environment, CommandEnvironment::session);
    // What the copy is started with follows its path, each argument apart.
    const SystemCommand withSettings{SystemCommand::OpenAfterExit{42, "/home/a/x y/orvane", {"--settings"}}};
    EXPECT_EQ(withSettings.arguments(), (Arguments{"-c", std::string(SystemCommand::openWaiter), "42", "/usr/bin/env",
                                                   "/home/a/x y/orvane", "--settings"}));
    // A value never becomes part of a script text.
    for (const auto& script : {SystemCommand::kickstartWaiter, SystemCommand::openWaiter, SystemCommand::reopenWaiter}) {
        EXPECT_EQ(std::string_view(script).find("42"), std::string_view::npos);
    }
}

TEST(SystemCommand, CommandsAreEqualByCaseAndPayload) {
    // The two payloads differ in one flag only, so the comparison has to reach the last field to
    // tell them apart.
    const SystemCommand::ReopenAfterExit reopen{42, 1, "/a/orvane", "/a/orvane", false};
    auto inBackground = reopen;
    inBackground.inBackground = true;
    EXPECT_NE(SystemCommand{reopen}, SystemCommand{inBackground});
    EXPECT_EQ((SystemCommand{SystemCommand::OpenAfterExit{7, "/a/b"}}), (SystemCommand{SystemCommand::OpenAfterExit{7, "/a/b"}}));
    // Both are plain queries without a payload, so here the enumerator alone makes the difference.
    EXPECT_NE(SystemCommand{SystemCommand::Query::powerSettings}, SystemCommand{SystemCommand::Query::powerCapabilities});
}

TEST(SystemCommand, TheCommandLinePatternMatchesExactlyThatProgram) {
    // The name holds a blank, brackets, a plus and dots, to show which characters the pattern has
    // to escape. The blank and the slashes stay as they are.
    const std::filesystem::path executable = "/opt/My App (2)/bin/orvane+x.bin";
    const auto pattern = SystemCommand::commandLinePattern(executable);
    EXPECT_EQ(pattern, "^/opt/My App \\(2\\)/bin/orvane\\+x\\.bin( |$)");
    EXPECT_EQ(SystemCommand::commandLinePattern("/usr/bin/orvane"), "^/usr/bin/orvane( |$)");
    // The grammar matters: in the extended one "\(" is a literal bracket and "( |$)" a group,
    // while in the basic one it is the other way round.
    const std::regex matcher(pattern, std::regex::extended);
    EXPECT_TRUE(std::regex_search("/opt/My App (2)/bin/orvane+x.bin", matcher));
    EXPECT_TRUE(std::regex_search("/opt/My App (2)/bin/orvane+x.bin --version", matcher));
    // The closing "( |$)" demands a blank or the end after the path, so a longer name with the
    // same beginning does not match.
    EXPECT_FALSE(std::regex_search("/opt/My App (2)/bin/orvane+x.bin2", matcher));
    // An unescaped dot would accept the X.
    EXPECT_FALSE(std::regex_search("/opt/My App (2)/bin/orvane+xXbin", matcher));
    // The "^" ties the path to the start of the command line, so a shell that merely has the path
    // as an argument is not taken for the program.
    EXPECT_FALSE(std::regex_search("/bin/sh /opt/My App (2)/bin/orvane+x.bin", matcher));
}

/// A folder of this test's own, removed when it goes.
struct Scratch {
    std::filesystem::path path;
    // The process number keeps test processes that run side by side apart. Within one process the
    // name is the same each time, so two of these must not live at once. What an earlier process
    // of the same number left behind is cleared first.
    Scratch() : path(std::filesystem::temp_directory_path() / ("orvane-waiter-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

/// A program that records that it ran: a shell script writing its marker file.
std::filesystem::path recorder(const std::filesystem::path& folder, const std::string& name) {
    const auto script = folder / name;
    // In the script $0 is the path it was started by, so "orvane" writes "orvane.ran" beside
    // itself. The stream is a temporary and closes at the end of this statement, which matters
    // because Linux refuses to run a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\necho ran >\"$0.ran\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// Returns as soon as the file is there, so a long limit costs time only when the file does not
// come. The last look after the loop catches a file made during the final 50 ms sleep.
bool appears(const std::filesystem::path& file, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (std::filesystem::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::filesystem::exists(file);
}

pid_t startSleeper(const std::string& program, const char* seconds) {
    const pid_t pid = ::fork();
    // The path is also passed as argument zero, so the command line of the child begins with it,
    // which is what commandLinePattern looks for. If exec fails, _exit ends the child at once,
    // without running the test program's own clean-up a second time. The caller has to reap the
    // child.
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), seconds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(SystemCommand, TheReopenWaiterStartsTheProgramOnceTheProcessEndedUnlessACopyRuns) {
    Scratch scratch;
    const auto program = recorder(scratch.path, "orvane");
    // A process to wait for, ended (and reaped) by this test.
    const pid_t waitedFor = startSleeper("/bin/sleep", "30");
    ProcessRun::launchDetached(SystemCommand{SystemCommand::ReopenAfterExit{waitedFor, 0, program, program, true}}.invocation());
    EXPECT_FALSE(appears(scratch.path / "orvane.ran", 500ms)) << "started before the process ended";
    ::kill(waitedFor, SIGKILL);
    ::waitpid(waitedFor, nullptr, 0);
    EXPECT_TRUE(appears(scratch.path / "orvane.ran", 10s));

    // A copy of the program that runs when the delay ends makes the reopen unnecessary: here a copy
    // of sleep stands for it, under the path the pattern names.
    const auto running = scratch.path / "running-copy";
    // A real binary is needed here. A running script shows up as "/bin/sh" followed by its path,
    // which the pattern with its "^" would not match.
    std::filesystem::copy_file("/bin/sleep", running);
    const auto other = recorder(scratch.path, "other");
    const pid_t copy = startSleeper(running.string(), "30");
    // This process has ended and been reaped before the waiters start, so they have nothing left
    // to wait for and go on to look for a running copy.
    const pid_t ended = startSleeper("/bin/true", "0");
    ::waitpid(ended, nullptr, 0);
    ProcessRun::launchDetached(SystemCommand{SystemCommand::ReopenAfterExit{ended, 0, running, other, false}}.invocation());
    // The same waiter with a program that does not run does open, which bounds how long to look.
    const auto control = recorder(scratch.path, "control");
    ProcessRun::launchDetached(
        SystemCommand{SystemCommand::ReopenAfterExit{ended, 0, scratch.path / "not-running", control, false}}.invocation());
    EXPECT_TRUE(appears(scratch.path / "control.ran", 10s));
    // The control was started after the waiter under test, so its marker shows that enough time
    // has passed; the half second more allows for uneven scheduling.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "other.ran"));
    ::kill(copy, SIGKILL);
    ::waitpid(copy, nullptr, 0);
}

TEST(SystemCommand, TheOpenWaiterRunsTheOpenerOnTheBundle) {
    Scratch scratch;
    // Blanks, quotes and a dollar sign would be cut up or expanded if the path were pasted into
    // the script. Passed as a parameter it arrives whole, and the marker beside this very name
    // proves it.
    const auto program = recorder(scratch.path, "bundle with 'quote' and $x");
    const pid_t ended = startSleeper("/bin/true", "0");
    ::waitpid(ended, nullptr, 0);
    ProcessRun::launchDetached(SystemCommand{SystemCommand::OpenAfterExit{ended, program}}.invocation());
    EXPECT_TRUE(appears(scratch.path / "bundle with 'quote' and $x.ran", 10s));
}

} // namespace
} // namespace ov::system_command_test
