// What a computer's connections make the running program write, against the program: one host
// opens and drops every kind of connection a computer may open (each data connection with the
// session's token, another token and none; a files connection proving its key and one proving
// another) ten thousand times, plain and sealed, and the same host greets with a new identity on
// each of ten thousand connections; and each, sealed, for 20 s: the log grows by no more than what
// one address may write, a line counts what was left out, and the start-up line is kept; a
// computer from another address is greeted in full throughout. The log's growth each second and
// the greetings' latency are printed, not held to a time.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace ov::computer_connections_log_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// One row: how the host churns, whether its connections are sealed, and for how long (0: ten
/// thousand connections).
struct Churn {
    const char* flag;
    bool sealed;
    int seconds = 0;
};
std::ostream& operator<<(std::ostream& out, const Churn& churn) {
    return out << churn.flag << (churn.sealed ? " sealed" : " plain")
               << (churn.seconds > 0 ? " for " + std::to_string(churn.seconds) + " s" : std::string());
}

constexpr int connections = 10'000;
/// What one address may write in each minute it churns (the log's share for an address, 1000
/// lines), with a count and a latest line for each key that reached its burst before that (100 at
/// most, of 10 lines each), for each of its kinds (64 at most) and for the address itself: far
/// below one line a connection.
constexpr std::size_t mostLinesOfTheHost = 1000 + 2 * 100 + 2 * 64 + 2;
/// What a computer from elsewhere, greeted and shown, and the program about it, write.
constexpr std::size_t mostLinesOfAComputer = 40;
/// A computer from elsewhere comes this often while the host churns.
constexpr auto realComputerEvery = 4s;
/// How long a computer's greeting and the program's end may take on a loaded two-core machine
/// under the address sanitizer: generous, so that only a program that stalls misses it. The
/// latencies themselves are printed.
constexpr auto answerDeadline = 20s;

std::vector<std::string> linesAfter(const std::string& text, std::size_t skip) {
    std::vector<std::string> lines;
    std::istringstream in(text.substr(std::min(skip, text.size())));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class ComputerConnectionsLog : public e2e::ProgramOnLink, public ::testing::WithParamInterface<Churn> {
protected:
    ComputerConnectionsLog() : ProgramOnLink("computer-connections-log") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        program->writeReturningProfile();
    }

    /// A test computer on the display's host, connecting over loopback from `from`.
    std::unique_ptr<sandbox::ChildProcess> computerFrom(const std::string& from, std::vector<std::string> options,
                                                        const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "127.0.0.1", listeningPort, "--from", from};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// A computer from an address of its own (the `index`th of 50) greets and streams a few frames:
    /// greeted in full, its latency from its start to the display's greeting returned.
    std::chrono::milliseconds realComputerIsGreeted(const std::string& name, int index) {
        auto real = computerFrom("127.0.0." + std::to_string(200 + index % 50),
                                 {"--greet", "--count", "0", "--raw", "3", "--layout", "bgra", "--size", "320x240"},
                                 name + "-real-" + std::to_string(index) + ".out");
        const auto asked = std::chrono::steady_clock::now();
        const bool greeted =
            eventually([&] { return real->output().find("greeted by display") != std::string::npos; }, answerDeadline);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        EXPECT_TRUE(greeted) << "a computer was not greeted during the churn:\n" << real->output();
        const auto ended = real->waitFor(answerDeadline);
        EXPECT_TRUE(ended && *ended == 0) << "a computer was not served in full:\n" << real->output();
        EXPECT_NE(real->output().find("sent 3 raw frames"), std::string::npos) << real->output();
        return took;
    }

};

TEST_P(ComputerConnectionsLog, GrowTheLogByTheShareOfOneAddress) {
    const Churn churn = GetParam();
    const std::string name = std::string(churn.flag + 2) + (churn.sealed ? "-sealed" : "-plain") +
                             (churn.seconds > 0 ? "-" + std::to_string(churn.seconds) + "s" : std::string());
    ASSERT_NO_FATAL_FAILURE(startListening());
    const std::size_t before = program->log().size();

    std::vector<std::string> options{churn.flag};
    if (churn.seconds > 0) {
        options.insert(options.end(), {"--churn-seconds", std::to_string(churn.seconds)});
    } else {
        options.insert(options.end(), {"--churn-count", std::to_string(connections)});
    }
    if (std::string(churn.flag) == "--churn-connections") {
        // Greeted, and its picture shown before it churns.
        options.insert(options.begin(), {"--greet", "--raw", "10", "--layout", "bgra", "--size", "320x240"});
    }
    if (churn.sealed) {
        options.insert(options.begin(), "--sealed");
    }
    auto host = computerFrom("127.0.0.2", options, name + ".out");
    ASSERT_TRUE(eventually([&] { return host->output().find("churning ") != std::string::npos; }, 30s))
        << "the host did not start churning:\n"
        << host->output();
    const auto started = std::chrono::steady_clock::now();
    // The log's size each second from the churn's start, from outside.
    std::vector<std::size_t> sizes{program->log().size()};
    std::atomic<bool> churning = true;
    std::jthread sampling([&] {
        for (auto next = started + 1s; churning; next += 1s) {
            std::this_thread::sleep_until(next);
            sizes.push_back(program->log().size());
        }
    });
    // A computer from elsewhere is greeted again and again while the host churns, and once after.
    std::vector<std::chrono::milliseconds> latencies;
    for (int index = 0; !host->waitFor(realComputerEvery); ++index) {
        latencies.push_back(realComputerIsGreeted(name, index));
        ASSERT_LT(index, 300) << "the host did not finish churning";
    }
    churning = false;
    sampling.join();
    const auto took = std::chrono::steady_clock::now() - started;
    const auto said = host->output();
    const auto churned = said.find("churned ");
    ASSERT_NE(churned, std::string::npos) << said;
    std::cout << name << ": " << said.substr(churned);
    latencies.push_back(realComputerIsGreeted(name, static_cast<int>(latencies.size())));
    std::ranges::sort(latencies);
    std::cout << name << ": " << latencies.size() << " computers from elsewhere greeted in "
              << latencies.front().count() << " to " << latencies.back().count() << " ms (median "
              << latencies[latencies.size() / 2].count() << " ms)\n";

    // The end writes every count still open.
    const auto quit = std::chrono::steady_clock::now();
    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(answerDeadline);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    std::cout << name << ": the program ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count()
              << " ms after SIGTERM\n";

    const auto log = program->log();
    EXPECT_NE(log.find("listening on port " + listeningPort), std::string::npos) << "the start-up line is gone";
    const auto added = linesAfter(log, before);
    const auto isCount = [](const std::string& line) { return line.find(" were left out in the last ") != std::string::npos; };
    const auto counted = std::ranges::count_if(added, isCount);
    // The address's count when its share of every kind was spent, else the first count.
    auto count = std::ranges::find_if(added, [](const std::string& line) {
        return line.find(" lines from 127.0.0.2,") != std::string::npos;
    });
    if (count == added.end()) {
        count = std::ranges::find_if(added, isCount);
    }
    std::cout << name << ": the churn added " << added.size() << " lines (" << log.size() - before
              << " bytes) to the log, " << counted << " of them counts, such as: "
              << (count == added.end() ? std::string("none") : *count) << "\n";
    if (sizes.size() > 3) {
        std::size_t most = 0;
        for (std::size_t second = 3; second < sizes.size(); ++second) {
            most = std::max(most, sizes[second] - sizes[second - 1]);
        }
        std::cout << name << ": after the first 2 s the log grew " << sizes.back() - sizes[2] << " bytes in "
                  << sizes.size() - 3 << " s (" << (sizes.back() - sizes[2]) / (sizes.size() - 3)
                  << " bytes a second), at most " << most << " bytes in one second\n";
    }
    // The host's share holds for each minute it churned; the computers from elsewhere write their own.
    const auto minutes = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::minutes>(took).count()) + 1;
    const auto mostLines = minutes * mostLinesOfTheHost + latencies.size() * mostLinesOfAComputer;
    EXPECT_LE(added.size(), mostLines) << "the connections flooded the log";
    EXPECT_GT(counted, 0) << "lines were left out without a count";
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndEveryIdentity, ComputerConnectionsLog,
                         ::testing::Values(Churn{"--churn-connections", false}, Churn{"--churn-connections", true},
                                           Churn{"--churn-identities", false}, Churn{"--churn-identities", true},
                                           Churn{"--churn-connections", true, 20},
                                           Churn{"--churn-identities", true, 20}),
                         [](const ::testing::TestParamInfo<Churn>& info) {
                             std::string name =
                                 std::string(info.param.flag + 8) + (info.param.sealed ? "Sealed" : "Plain");
                             name[0] = static_cast<char>(name[0] - 'a' + 'A');
                             if (info.param.seconds > 0) {
                                 name += "For" + std::to_string(info.param.seconds) + "Seconds";
                             }
                             return name;
                         });

} // namespace
} // namespace ov::computer_connections_log_test
