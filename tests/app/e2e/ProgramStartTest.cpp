// What a person meets when the program cannot start: one sentence of what is wrong and what to do,
// a non-zero exit, and the log keeping what the start found before its error; and the answers to
// --help and --version.

#include "discovery/integration/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ov::program_start_test {
namespace {

using namespace std::chrono_literals;

/// A TCP port held by this test (all addresses, as the display would take it) until it goes.
class HeldPort {
public:
    // Leaving the port at zero makes the kernel choose a free one, so tests running side by side
    // don't fight over a fixed number. A failure at any step throws, which fails the test before
    // the program is run.
    HeldPort() {
        socket_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // With IPV6_V6ONLY off the one IPv6 socket also takes IPv4 connections, so the port counts
        // as taken for both families.
        const int off = 0;
        ::setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        // The order matters: bind assigns the port, listen makes it one that is in use, and
        // getsockname then overwrites `address` with the number chosen. `length` goes in as the
        // size of the buffer and comes back as the size written.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket_, 1) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no port to hold");
        }
        // The kernel gives the port in network byte order; the settings file and the messages need
        // it in host order.
        port_ = ntohs(address.sin6_port);
    }
    ~HeldPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time, and by then the number could belong to
    // something else.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// Gives each test a scratch folder named after it, from which `run` derives the program's state,
// config, data and runtime folders. Tests prepare files there before a run and look there
// afterwards for what the program left; runs within one test share the folder, so a test clears
// what must not carry over.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::path(ORVANE_E2E_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what a run that was cut off before TearDown may have left behind.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "runtime");
        // The XDG base directory specification wants the runtime folder open to its owner alone,
        // while create_directories leaves the mode to the umask.
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    /// The program on Qt's offscreen platform with folders of its own; `changes` replace variables.
    sandbox::RunResult run(const std::vector<std::pair<std::string, std::string>>& changes,
                           std::vector<std::string> arguments = {}) {
        sandbox::SpawnOptions options;
        options.arguments = {ORVANE_PROGRAM};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"XDG_STATE_HOME", (folder / "state").string()},
                               {"XDG_CONFIG_HOME", (folder / "config").string()},
                               {"XDG_DATA_HOME", (folder / "data").string()},
                               {"XDG_RUNTIME_DIR", (folder / "runtime").string()},
                               // No system bus: a program that got past its checks would not get far.
                               {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string()}};
        // The old entry is erased before the new one is added, so a name stands in the list once.
        // With {"QT_QPA_PLATFORM", "xcb"} the "offscreen" entry goes and "xcb" is appended; a name
        // not listed yet is simply added.
        for (const auto& change : changes) {
            std::erase_if(options.environment, [&](const auto& variable) { return variable.first == change.first; });
            options.environment.push_back(change);
        }
        return sandbox::runToEnd(options, folder.string(), 30s);
    }

    std::filesystem::path folder;
};

TEST_F(ProgramStart, EachProblemThatStopsTheStartIsOneSentenceOfWhatIsWrongAndWhatToDo) {
    // `environment` is a function because some cases must first put files into the folder; it is
    // called right before its own run, not when the table is built. `said` and `advice` are
    // fragments looked for in the output, not whole sentences.
    struct Case {
        const char* problem;
        std::function<std::vector<std::pair<std::string, std::string>>(const std::filesystem::path&)> environment;
        std::string said;
        std::string advice;
    };
    // Declared ahead of the table and the loop so the port stays taken until the last case has
    // run.
    HeldPort held;
    const std::string heldPort = std::to_string(held.port());
    const std::vector<Case> cases{
        {"no display", [](const auto&) { return std::vector<std::pair<std::string, std::string>>{{"QT_QPA_PLATFORM", ""}}; },
         "there is no graphical display ($DISPLAY and $WAYLAND_DISPLAY are unset)", "run it from a terminal of your desktop session"},
        {"an X display that does not answer",
         [](const auto&) {
             // The xcb platform has to be asked for here, since the default "offscreen" one opens
             // no X display.
             return std::vector<std::pair<std::string, std::string>>{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4711"}};
         },
         "could not connect to the X display \":4711\"", "check that the X server runs"},
        {"no usable Qt platform",
         [](const auto&) { return std::vector<std::pair<std::string, std::string>>{{"QT_QPA_PLATFORM", "framebufferless"}}; },
         "the Qt platform \"framebufferless\" is not installed", "choose an installed one with QT_QPA_PLATFORM (installed: "},
        {"a state folder that cannot be written",
         [](const std::filesystem::path& folder) {
             // A regular file stands where a folder is needed, so creating anything below it fails
             // even for root, whom permission bits would not stop.
             std::ofstream(folder / "a-file") << "not a folder";
             return std::vector<std::pair<std::string, std::string>>{{"XDG_STATE_HOME", (folder / "a-file").string()}};
         },
         "it cannot write its log folder " + (folder / "a-file" / "orvane" / "Logs").string(),
         "set XDG_STATE_HOME to one that is"},
        {"a fixed listening port that another program holds",
         [&heldPort](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder / "config" / "orvane");
             // The stream is a temporary, so the file is flushed and closed at the end of this
             // statement, before the program reads it.
             std::ofstream(folder / "config" / "orvane" / "app.orvane.Orvane.json")
                 << nlohmann::json{{"setting.advanced.listeningPort", {{"kind", "fixed"}, {"port", std::stoi(heldPort)}}}}.dump();
             // No variable changes: the offscreen platform stays, so the start gets past the
             // display checks and reaches the port.
             return std::vector<std::pair<std::string, std::string>>{};
         },
         "port " + heldPort + " is taken by another program", "set \"setting.advanced.listeningPort\" in "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.problem);
        const auto result = run(testCase.environment(folder));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 1);
        const auto& said = result.output;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the output begins with the text.
        EXPECT_EQ(said.rfind("Orvane cannot start: ", 0), 0U) << said;
        EXPECT_NE(said.find(testCase.said), std::string::npos) << said;
        EXPECT_NE(said.find(testCase.advice), std::string::npos) << said;
        // The first newline must also be the last character: for "ab\n" find gives 2 and the size
        // is 3. A second line, such as a library's warning, would put the first newline earlier.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << said;
        EXPECT_EQ(said.find("<private>"), std::string::npos) << said;
        // A fixed port left in the settings would steer the start of whatever case comes next.
        std::filesystem::remove_all(folder / "config");
    }
}

TEST_F(ProgramStart, AStartThatStopsKeepsWhatItFoundInTheLogBeforeTheError) {
    HeldPort held;
    const std::string heldPort = std::to_string(held.port());
    // A port nobody holds, for a start that stops before it would listen.
    const int freePort = [] {
        // The port is read before `released` is destroyed and its socket closed. As `held` is
        // still listening, the kernel cannot hand out the same number, so the two cases use
        // different ports.
        const HeldPort released;
        return released.port();
    }();
    struct Case {
        const char* problem;
        int fixedPort;
        // Plain values suffice here, because the loop itself writes the settings file that both
        // cases need.
        std::vector<std::pair<std::string, std::string>> environment;
        /// Lines of what the start found, each before the error.
        std::vector<std::string> found;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a fixed listening port that another program holds",
         held.port(),
         {},
         {"Orvane 0.1 (1) starts, as its manifest ",
          "the display: X11 \"\", Wayland \"\", Qt's platform asked: offscreen",
          "fix port " + heldPort + " as the port to listen on"},
         "Orvane cannot start: port " + heldPort + " is taken"},
        {"no Qt platform that loads",
         freePort,
         {{"QT_QPA_PLATFORM", "framebufferless"}},
         {"Orvane 0.1 (1) starts, as its manifest ",
          "the display: X11 \"\", Wayland \"\", Qt's platform asked: framebufferless",
          "fix port " + std::to_string(freePort) + " as the port to listen on"},
         "Orvane cannot start: the Qt platform \"framebufferless\" is not installed"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.problem);
        // The log is looked at per case, so lines of the case before must not be there to be
        // found.
        std::filesystem::remove_all(folder / "state");
        std::filesystem::create_directories(folder / "config" / "orvane");
        // nlohmann::json reads a braced list of pairs that start with a string as an object, so
        // this becomes the setting's name holding an object with "kind" and "port".
        const nlohmann::json settings{
            {"setting.advanced.listeningPort", {{"kind", "fixed"}, {"port", testCase.fixedPort}}}};
        std::ofstream(folder / "config" / "orvane" / "app.orvane.Orvane.json") << settings.dump();
        const auto result = run(testCase.environment);
        ASSERT_EQ(result.exitCode, 1) << result.output;

        std::ifstream file(folder / "state" / "orvane" / "Logs" / "Display.log");
        ASSERT_TRUE(file) << "the start wrote no Display.log";
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        // Gives the index of the first line containing the text, or the number of lines when none
        // does: in a log of 5 lines, a match on the third gives 2 and no match gives 5.
        const auto lineWith = [&](const std::string& text) {
            return std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
                   lines.begin();
        };
        std::string log;
        for (const auto& line : lines) {
            log += line + "\n";
        }
        const auto error = lineWith(testCase.error);
        // Stops here when the error is absent, since the index is used on `lines` next.
        ASSERT_LT(error, static_cast<std::ptrdiff_t>(lines.size())) << "no ERROR line: " << log;
        EXPECT_NE(lines[static_cast<std::size_t>(error)].find("ERROR"), std::string::npos) << log;
        for (const auto& found : testCase.found) {
            // A line that is missing fails this too, because its index is then the number of
            // lines, which is above `error`. The order of the found lines among themselves is not
            // checked.
            EXPECT_LT(lineWith(found), error) << "\"" << found << "\" comes before the error: " << log;
        }
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1)
            << "standard error still says one line: " << result.output;
    }
}

TEST_F(ProgramStart, HelpAndVersionAnswerOnStandardOutputAndAnUnknownOptionSaysWhereHelpIs) {
    const auto help = run({}, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("Usage: orvane [OPTION]...\n", 0), 0U) << help.output;
    for (const char* option : {"--version", "--settings", "--quit"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option << " is not told: " << help.output;
    }
    // SetUp creates only the runtime folder, so a state folder could come only from the program.
    // The runs of this test share one folder, which makes the same check after --quit cover both
    // runs.
    EXPECT_FALSE(std::filesystem::exists(folder / "state")) << "asking for help starts nothing";

    // The desktop entry's Quit with no copy running: nothing to ask, nothing started.
    const auto quit = run({}, {"--quit"});
    // Finding no copy to quit counts as success, not as an error.
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(quit.output, "orvane: no copy in this session answered; there is nothing to quit.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "state")) << "asking to quit starts nothing";

    const auto version = run({}, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "orvane 0.1 (1)\n") << "the form About shows";
    EXPECT_EQ(version.output.find('\n'), version.output.size() - 1) << version.output;

    const auto unknown = run({}, {"--colour"});
    // A wrong command line exits with 2, which sets it apart from the 1 of a start that failed.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output, "orvane: unknown option '--colour'; 'orvane --help' lists the options.\n");
}

} // namespace
} // namespace ov::program_start_test
