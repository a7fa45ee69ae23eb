// A host that takes a new address of its IPv6 network for every connection, against the running
// program, beside the same host on one address: in the test's own network namespace, where every
// address of a few /64s is this machine's (a local route), the host of fd00:6f76:1::/64 for 20 s
// opens connections that send a few bytes that are no preamble and drops them, greets with a new
// identity on each connection and drops it, or holds as many streaming sessions as the program
// admits, while an honest computer of fd00:6f76:2::/64 greets and streams. The back-off refuses
// the host on one address (never its network: a rotating host is held by the room for unproven
// connections, not refused); either way the log grows by one source's share and names the host's
// network in its count line, and the honest computer is greeted, shown and named; the program ends
// on SIGTERM. The log's growth, the sessions admitted and the latencies are printed, not held to a
// time.

#include "app/e2e/CrowdingComputer.h"
#include "app/e2e/ProgramOnLink.h"

#include "transport/computer/TestComputer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace ov::rotating_source_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// The host's network, the honest computers' and the display's: every address of each is this
/// machine's.
constexpr const char* hostNetwork = "fd00:6f76:1::/64";
constexpr const char* displayAddress = "fd00:6f76:ff::1";
/// How the count line names the host's share: its network when it rotates through its addresses,
/// its address when it keeps one (which leaves every other address of its network its share).
constexpr const char* rotatingHostSource = "from the addresses of fd00:6f76:1::/64";
constexpr const char* oneAddressHostSource = "from fd00:6f76:1::7,";

/// One row: the host rotating its address through its /64, or keeping one (the control).
struct Host {
    bool rotates;
    /// The test computer's options that choose its source.
    std::vector<std::string> source() const {
        return rotates ? std::vector<std::string>{"--source-prefix", hostNetwork}
                       : std::vector<std::string>{"--from", "fd00:6f76:1::7"};
    }
    /// A source address for one of the host's connections made in this process.
    std::string address(int index) const {
        // Spread over three groups: a fast machine opens more connections in a flood than one group
        // holds, and an address past it is no address (the host would stop connecting).
        const auto n = static_cast<std::uint64_t>(index);
        return rotates ? fmt::format("fd00:6f76:1::{:x}:{:x}:{:x}", 0x100 + n / 0x10000, n % 0x10000, n * 7919 % 0x10000)
                       : std::string("fd00:6f76:1::7");
    }
};
std::ostream& operator<<(std::ostream& out, const Host& host) {
    return out << (host.rotates ? "rotating through one /64" : "on one address");
}

/// How long the floods last, and how often an honest computer comes meanwhile.
constexpr int floodSeconds = 20;
constexpr auto honestComputerEvery = 4s;
/// What the log may grow by in each second after the first two of a flood: one source's share.
constexpr std::size_t mostBytesASecond = 4096;
/// How long a greeting, a picture and the program's end may take on a loaded two-core machine
/// under the address sanitizer: generous, so that only a program that stalls misses it. The
/// latencies themselves are printed.
constexpr auto answerDeadline = 20s;

class RotatingSource : public e2e::ProgramOnLink, public ::testing::WithParamInterface<Host> {
protected:
    RotatingSource() : ProgramOnLink("rotating-source") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The sandbox's network namespace is the program's and this process's: a local route makes
        // every address of a prefix this machine's, and non-local binding lets a socket bind one.
        const int routed = std::system("sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                                       "ip -6 route replace local fd00:6f76:1::/64 dev lo && "
                                       "ip -6 route replace local fd00:6f76:2::/64 dev lo && "
                                       "ip -6 route replace local fd00:6f76:ff::/64 dev lo");
        ASSERT_EQ(routed, 0) << "the namespace's routes could not be made";
        startLink();
        program->writeReturningProfile();
        ASSERT_NO_FATAL_FAILURE(startListening());
        port = static_cast<std::uint16_t>(std::stoi(listeningPort));
    }

    /// The test computer, connecting to the display's IPv6 address with `options`.
    std::unique_ptr<sandbox::ChildProcess> testComputer(std::vector<std::string> options, const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, displayAddress, listeningPort};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// An honest computer of the other /64 (its `index`th address) greets and shows three frames:
    /// whether it was greeted and shown in full, with its latency to the greeting and to its end,
    /// and the installation it greeted as.
    struct Honest {
        std::chrono::milliseconds greetedAfter{};
        std::chrono::milliseconds shownAfter{};
        std::string installation;
    };
    Honest honestComputerIsShown(const std::string& name, int index) {
        auto honest = testComputer({"--from", fmt::format("fd00:6f76:2::{:x}", 5 + index), "--greet", "--count", "0",
                                    "--raw", "3", "--layout", "bgra", "--size", "320x240"},
                                   name + "-honest-" + std::to_string(index) + ".out");
        const auto asked = std::chrono::steady_clock::now();
        const auto since = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        };
        Honest seen;
        const bool greeted =
            eventually([&] { return honest->output().find("greeted by display") != std::string::npos; }, answerDeadline);
        seen.greetedAfter = since();
        EXPECT_TRUE(greeted) << "the honest computer was not greeted:\n" << honest->output();
        const auto ended = honest->waitFor(answerDeadline);
        seen.shownAfter = since();
        EXPECT_TRUE(ended && *ended == 0) << "the honest computer was not served in full:\n" << honest->output();
        EXPECT_NE(honest->output().find("sent 3 raw frames"), std::string::npos) << honest->output();
        const std::string said = "sent a greeting as installation ";
        const auto output = honest->output();
        if (const auto at = output.find(said); at != std::string::npos) {
            seen.installation = output.substr(at + said.size(), 36);
        }
        return seen;
    }

    /// SIGTERM ends the program with status 0; prints how long it took.
    void programEndsOnSigterm(const std::string& name) {
        const auto asked = std::chrono::steady_clock::now();
        ::kill(program->pid(), SIGTERM);
        const auto status = program->waitForEnd(answerDeadline);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        std::cout << name << ": the program ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
                         .count()
                  << " ms after SIGTERM\n";
    }

    /// The host's flood of `options` for `floodSeconds`, an honest computer coming every few
    /// seconds meanwhile and once after: the log's size each second from the flood's start, the
    /// flood's last line and what the honest computers saw.
    struct Flood {
        std::vector<std::size_t> sizes;
        std::string churned;
        std::vector<Honest> honest;
    };
    Flood flood(const std::string& name, std::vector<std::string> options) {
        Flood seen;
        const auto source = GetParam().source();
        options.insert(options.begin(), source.begin(), source.end());
        options.insert(options.end(), {"--churn-seconds", std::to_string(floodSeconds)});
        auto host = testComputer(options, name + ".out");
        if (!eventually([&] { return host->output().find("churning ") != std::string::npos; }, 30s)) {
            ADD_FAILURE() << "the host did not start churning:\n" << host->output();
            return seen;
        }
        const auto started = std::chrono::steady_clock::now();
        seen.sizes.push_back(program->log().size());
        std::atomic<bool> churning = true;
        std::jthread sampling([&] {
            for (auto next = started + 1s; churning; next += 1s) {
                std::this_thread::sleep_until(next);
                seen.sizes.push_back(program->log().size());
            }
        });
        for (int index = 0; !host->waitFor(honestComputerEvery); ++index) {
            seen.honest.push_back(honestComputerIsShown(name, index));
            if (index > 100) {
                ADD_FAILURE() << "the host did not finish churning";
                break;
            }
        }
        churning = false;
        sampling.join();
        const auto said = host->output();
        const auto churned = said.find("churned ");
        EXPECT_NE(churned, std::string::npos) << said;
        seen.churned = churned == std::string::npos ? said : said.substr(churned);
        std::cout << name << ": " << seen.churned;
        seen.honest.push_back(honestComputerIsShown(name, static_cast<int>(seen.honest.size())));
        return seen;
    }

    std::uint16_t port = 0;
};

/// The first line of `log` that counts lines left out and names the host's share; empty when none does.
std::string countLineNamingTheHost(const std::string& log, const Host& host) {
    const char* hostSource = host.rotates ? rotatingHostSource : oneAddressHostSource;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" were left out in the last ") != std::string::npos && line.find(hostSource) != std::string::npos) {
            return line;
        }
    }
    return {};
}

std::string nameOf(const Host& host, const std::string& what) {
    return what + (host.rotates ? "-rotating" : "-one-address");
}

using e2e::lineWith;

// Connections that send a few bytes that are no preamble and drop, one after another for 20 s,
// each from a new address of the /64 or all from one: the back-off refuses the one address that
// keeps doing so and no address that failed once, and an honest computer of another /64 is served
// meanwhile.
TEST_P(RotatingSource, ConnectionsThatNeverProveThemselvesRefuseOnlyTheAddressThatFailed) {
    const auto name = nameOf(GetParam(), "unproven");
    const auto before = program->log().size();
    std::atomic<int> opened = 0;
    std::atomic<bool> churning = true;
    std::jthread host([&] {
        const std::vector<std::uint8_t> noPreamble(28, 0x55);
        const auto started = std::chrono::steady_clock::now();
        for (int index = 0; std::chrono::steady_clock::now() - started < std::chrono::seconds(floodSeconds); ++index) {
            ++opened;
            try {
                computer::TestComputerConnection connection(displayAddress, port, 2'000ms, GetParam().address(index));
                connection.sendRaw(noPreamble);
            } catch (const computer::TestComputerConnection::Failure&) {
            }
        }
        churning = false;
    });
    std::vector<Honest> honest;
    while (churning) {
        std::this_thread::sleep_for(honestComputerEvery);
        honest.push_back(honestComputerIsShown(name, static_cast<int>(honest.size())));
    }
    host.join();
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm(name));

    const auto log = program->log().substr(before);
    const auto backOffs = e2e::occurrences(log, "Refusing connections from one source for ");
    std::cout << name << ": " << opened << " connections in " << floodSeconds << " s; the back-off was set "
              << backOffs << " times, the first: " << lineWith(log, "Refusing connections") << "\n";
    if (GetParam().rotates) {
        EXPECT_EQ(backOffs, 0U) << "the back-off refused an address that failed once";
    } else {
        EXPECT_GT(backOffs, 0U) << "the back-off never refused the host";
    }
    // The listener's counts of what came, each "..., N refused".
    std::size_t refused = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Incoming connections since the last count: ") != std::string::npos) {
            const auto end = line.rfind(" refused");
            const auto begin = line.rfind(' ', end - 1) + 1;
            refused += std::stoul(line.substr(begin, end - begin));
            std::cout << name << ": " << line << "\n";
        }
    }
    std::cout << name << ": " << refused << " connections refused\n";
    if (!GetParam().rotates) {
        EXPECT_GT(refused, 0U) << "no connection of the host was refused";
    }
    for (const auto& computer : honest) {
        std::cout << name << ": an honest computer greeted after " << computer.greetedAfter.count()
                  << " ms, shown after " << computer.shownAfter.count() << " ms\n";
    }
}

// A new sealed identity greeting on each connection and dropped, for 20 s: after the first 2 s the
// log grows by at most one source's share a second, a count line names the host's /64, the
// start-up line is kept, and every honest computer that came meanwhile is named.
TEST_P(RotatingSource, NewIdentitiesGrowTheLogByOneSourcesShare) {
    const auto name = nameOf(GetParam(), "identities");
    const auto seen = flood(name, {"--sealed", "--churn-identities"});
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm(name));

    const auto log = program->log();
    ASSERT_GT(seen.sizes.size(), 3U);
    const auto afterTwoSeconds = seen.sizes.back() - seen.sizes[2];
    const auto seconds = seen.sizes.size() - 3;
    std::cout << name << ": the log grew " << seen.sizes[2] - seen.sizes[0] << " bytes in the first 2 s, then "
              << afterTwoSeconds << " bytes in " << seconds << " s (" << afterTwoSeconds / seconds
              << " bytes a second)\n";
    EXPECT_LE(afterTwoSeconds, mostBytesASecond * seconds) << "the flood grew the log beyond one source's share";
    const auto count = countLineNamingTheHost(log, GetParam());
    std::cout << name << ": " << (count.empty() ? std::string("no count line names the host") : count) << "\n";
    EXPECT_FALSE(count.empty()) << "no count line names the host's network";
    EXPECT_NE(log.find("listening on port " + listeningPort), std::string::npos) << "the start-up line is gone";
    for (const auto& honest : seen.honest) {
        ASSERT_FALSE(honest.installation.empty());
        const auto named = lineWith(log, honest.installation);
        EXPECT_FALSE(named.empty()) << "no line names the honest computer " << honest.installation;
        std::cout << name << ": " << honest.installation << " greeted after " << honest.greetedAfter.count()
                  << " ms, shown after " << honest.shownAfter.count() << " ms; " << named << "\n";
    }
}

// As many streaming sessions as the program admits, each from a new address of the /64 (or all
// from one address), held for 20 s: an honest computer of another /64 that comes meanwhile is
// still greeted and its picture shown.
TEST_P(RotatingSource, StreamingSessionsHeldLeaveRoomForAnHonestComputer) {
    const auto name = nameOf(GetParam(), "streaming");
    constexpr int crowd = 64;
    std::vector<std::optional<computer::TestComputerConnection>> held(crowd);
    std::vector<std::jthread> greeting;
    for (int index = 0; index < crowd; ++index) {
        greeting.emplace_back([&, index] {
            try {
                auto& connection = held[static_cast<std::size_t>(index)];
                connection.emplace(displayAddress, port, 5'000ms, GetParam().address(index));
                e2e::streamAsCrowdingComputer(*connection);
            } catch (const computer::TestComputerConnection::Failure&) {
                held[static_cast<std::size_t>(index)].reset();
            }
        });
    }
    greeting.clear();
    const auto admitted = std::ranges::count_if(held, [](const auto& connection) { return connection.has_value(); });
    std::cout << name << ": " << admitted << " of " << crowd << " streaming sessions admitted\n";
    EXPECT_GT(admitted, 0) << "the host's sessions were all refused";

    // The host holds its sessions for 20 s; an honest computer comes at once and every few seconds.
    const auto holding = std::chrono::steady_clock::now();
    for (int index = 0; std::chrono::steady_clock::now() - holding < std::chrono::seconds(floodSeconds); ++index) {
        const auto honest = honestComputerIsShown(name, index);
        std::cout << name << ": an honest computer was greeted after " << honest.greetedAfter.count()
                  << " ms and shown after " << honest.shownAfter.count() << " ms\n";
        std::this_thread::sleep_until(holding + (index + 1) * honestComputerEvery);
    }
    held.clear();
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm(name));
}

INSTANTIATE_TEST_SUITE_P(RotatingAndOneAddress, RotatingSource, ::testing::Values(Host{true}, Host{false}),
                         [](const ::testing::TestParamInfo<Host>& info) {
                             return std::string(info.param.rotates ? "RotatingThroughOneNetwork" : "OnOneAddress");
                         });

} // namespace
} // namespace ov::rotating_source_test
