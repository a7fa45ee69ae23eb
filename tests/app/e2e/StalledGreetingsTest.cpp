// Greetings started and never finished, against the running program: in the test's own network
// namespace, where every address of the person's /64 fd00:6f76:1::/64 is this machine's (a local
// route), a stranger of that /64 opens connections that each send the 28-byte fixed part of a
// sealed session offer (declaring 64 bytes) and then nothing, and opens again every one the program
// closes: 64 at once from one address, or 8 from each of eight addresses. An honest computer from
// another address of the same /64 comes while they hold what they may (after 2.5 s, or 4 s) and is
// greeted and shown, and the stranger's own count says that one address held no more than its
// share of 8. The figures (how soon the honest computer was greeted, what the stranger held) are
// printed, not held to a time.

#include "app/e2e/ProgramOnLink.h"

#include "core/peer/StrangerShares.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::stalled_greetings_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// The person's /64 and the display's own address: every address of each is this machine's.
constexpr const char* displayAddress = "fd00:6f76:ff::1";
/// The honest computer's address, of the person's /64 and none of the stranger's.
constexpr const char* honestAddress = "fd00:6f76:1::5";
/// How long the stranger keeps its greetings stalled: past the deadline of its first connections.
constexpr int stallSeconds = 10;
/// How long a greeting and a picture may take on a loaded two-core machine under the address
/// sanitizer: generous, so that only a computer kept out misses it (the program refuses one it
/// does not take at once). The latencies themselves are printed.
constexpr auto answerDeadline = 20s;

/// One row of the recipe: how many connections from how many addresses of the /64, and
/// when the honest computer comes after the stranger's first connections.
struct Recipe {
    const char* name;
    int addresses;
    int connectionsEach;
    std::chrono::milliseconds honestAfter;
};
std::ostream& operator<<(std::ostream& out, const Recipe& recipe) { return out << recipe.name; }

/// What one of the stranger's test computers said at its end: the most it held from its address.
std::optional<int> mostHeld(const std::string& said) {
    const std::string marker = "held 3 s or longer at once: at most ";
    const auto at = said.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(said.c_str() + at + marker.size());
}

class StalledGreetings : public e2e::ProgramOnLink, public ::testing::WithParamInterface<Recipe> {
protected:
    StalledGreetings() : ProgramOnLink("stalled-greetings") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The sandbox's network namespace is the program's and this process's: a local route makes
        // every address of a prefix this machine's, and non-local binding lets a socket bind one.
        const int routed = std::system("sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                                       "ip -6 route replace local fd00:6f76:1::/64 dev lo && "
                                       "ip -6 route replace local fd00:6f76:ff::/64 dev lo");
        ASSERT_EQ(routed, 0) << "the namespace's routes could not be made";
        startLink();
        program->writeReturningProfile();
        ASSERT_NO_FATAL_FAILURE(startListening());
    }

    /// The test computer, connecting to the display's IPv6 address with `options`.
    std::unique_ptr<sandbox::ChildProcess> testComputer(std::vector<std::string> options,
                                                        const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, displayAddress, listeningPort};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }
};

// The stranger starts its greetings, the honest computer comes while they hold, and is greeted
// and shows its three pictures; no address of the stranger held more than its share.
TEST_P(StalledGreetings, KeepNoHonestComputerOfTheSameNetworkOutAndOneAddressHoldsItsShare) {
    const auto& recipe = GetParam();
    std::vector<std::unique_ptr<sandbox::ChildProcess>> stranger;
    for (int index = 0; index < recipe.addresses; ++index) {
        stranger.push_back(testComputer({"--from", fmt::format("fd00:6f76:1::a{}", index), "--stall-greetings",
                                         std::to_string(recipe.connectionsEach), "--churn-seconds",
                                         std::to_string(stallSeconds)},
                                        fmt::format("{}-stranger-{}.out", recipe.name, index)));
    }
    // Its first connections are opened once each of its computers says it stalls.
    for (auto& computer : stranger) {
        ASSERT_TRUE(eventually([&] { return computer->output().find("stalling ") != std::string::npos; }, 30s))
            << "the stranger did not start:\n" << computer->output();
    }
    std::this_thread::sleep_for(recipe.honestAfter);

    auto honest = testComputer({"--from", honestAddress, "--greet", "--count", "0", "--raw", "3", "--layout", "bgra",
                                "--size", "320x240"},
                               std::string(recipe.name) + "-honest.out");
    // Polled finely, so the figure printed says how soon it was greeted.
    const auto asked = std::chrono::steady_clock::now();
    bool greeted = false;
    while (!(greeted = honest->output().find("greeted by display") != std::string::npos) &&
           std::chrono::steady_clock::now() - asked < answerDeadline) {
        std::this_thread::sleep_for(10ms);
    }
    const auto greetedAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(greeted) << "the honest computer was not greeted:\n" << honest->output();
    const auto ended = honest->waitFor(answerDeadline);
    EXPECT_TRUE(ended && *ended == 0) << "the honest computer was not served in full:\n" << honest->output();
    EXPECT_NE(honest->output().find("sent 3 raw frames"), std::string::npos) << honest->output();
    std::cout << recipe.name << ": the honest computer (its process started " << recipe.honestAfter.count()
              << " ms after the stranger's) was greeted after " << greetedAfter.count() << " ms\n";

    for (auto& computer : stranger) {
        const auto done = computer->waitFor(std::chrono::seconds(stallSeconds) + answerDeadline);
        ASSERT_TRUE(done && *done == 0) << "the stranger did not end:\n" << computer->output();
        const auto said = computer->output();
        std::cout << recipe.name << ": " << said.substr(std::min(said.find("stalled "), said.size()));
        const auto most = mostHeld(said);
        ASSERT_TRUE(most) << said;
        EXPECT_LE(*most, static_cast<int>(StrangerShares::unprovenPerAddress))
            << "one address held more than its share";
        EXPECT_GT(*most, 0) << "the program held none of the stranger's greetings: the recipe was not tried";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneAndEightAddresses, StalledGreetings,
    ::testing::Values(Recipe{"OneAddress", 1, 64, 2500ms}, Recipe{"EightAddresses", 8, 8, 4000ms}),
    [](const ::testing::TestParamInfo<Recipe>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ov::stalled_greetings_test
