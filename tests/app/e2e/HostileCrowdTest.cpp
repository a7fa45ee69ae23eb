// The orvane program against a hostile crowd on its link: a hundred computers that each show a
// picture, say they sleep and leave, then sixty-four computers from one address that greet and stay
// idle. A computer from another address still gets its picture on the stage, and the program's
// memory comes back near where it started once the crowd is gone.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// gcc tells a build under the address sanitizer by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OV_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ADDRESS_SANITIZED 1
#endif
#endif

namespace ov::hostile_crowd_test {
namespace {

#if defined(OV_ADDRESS_SANITIZED)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif

using namespace std::chrono_literals;
using sandbox::eventually;

/// The resident memory of a process in MiB, from its status file; 0 when it cannot be read.
double residentMebibytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

class HostileCrowd : public e2e::ProgramOnLink {
protected:
    HostileCrowd() : ProgramOnLink("crowd") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (!IsSkipped()) {
            startLink();
        }
    }

    /// The port the program listens on, from its log.
    std::string listeningPort() const {
        const auto log = program->log();
        const std::string said = "listening on port ";
        const auto at = log.find(said);
        if (at == std::string::npos) {
            return {};
        }
        const auto begin = at + said.size();
        return log.substr(begin, log.find_first_not_of("0123456789", begin) - begin);
    }

    /// A test computer on `host` that connects straight to the program's address and port.
    std::unique_ptr<sandbox::ChildProcess> computerOn(const sandbox::MdnsHost& host, std::vector<std::string> options,
                                                      const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, sandbox::Layout::displayAddress, port_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(host, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    double memory() const { return residentMebibytes(program->pid()); }

    std::string port_;
};

TEST_F(HostileCrowd, SleepersAndIdleComputersFromOneAddressNeitherLockOutNorGrowTheProgram) {
    startAdvertised();
    port_ = listeningPort();
    ASSERT_FALSE(port_.empty()) << "the program said no port";
    std::this_thread::sleep_for(2s);
    const double baseline = memory();

    // A hundred computers show a few pictures each, say they sleep and leave, ten at a time.
    constexpr int sleepers = 100;
    constexpr int together = 10;
    for (int first = 0; first < sleepers; first += together) {
        std::vector<std::unique_ptr<sandbox::ChildProcess>> batch;
        for (int index = first; index < first + together; ++index) {
            batch.push_back(computerOn(peer,
                                       {"--greet", "--raw", "5", "--layout", "bgra", "--size", "640x360", "--rate",
                                        "30", "--sleep-notice"},
                                       "sleeper-" + std::to_string(index) + ".out"));
        }
        for (auto& computer : batch) {
            EXPECT_TRUE(computer->waitFor(60s)) << "a sleeper did not end";
        }
    }
    std::cout << e2e::occurrences(program->log(), "first frame ") << " of the sleepers' pictures were shown\n";
    // The crowd comes once the program has taken in the sleepers' goodbyes and ended the sessions
    // beyond its cap: on a loaded machine that lags the sleepers' own ends.
    EXPECT_TRUE(eventually(
        [&] {
            return e2e::occurrences(program->log(), "sleeping Computers are kept at most") >=
                   static_cast<std::size_t>(sleepers - 8 - 1);
        },
        30s))
        << "the sleepers beyond the cap were not ended";
    std::this_thread::sleep_for(3s);
    const double afterSleepers = memory();

    // Sixty-four computers from the peer's one address greet and stay, a health beat a second.
    std::vector<std::unique_ptr<sandbox::ChildProcess>> idle;
    for (int index = 0; index < 64; ++index) {
        idle.push_back(computerOn(peer, {"--greet", "--idle", "60"}, "idle-" + std::to_string(index) + ".out"));
    }
    // Every one of them reaches the registry: the listener's table is never filled by one address.
    EXPECT_TRUE(eventually([&] { return e2e::occurrences(program->log(), "accepted over ") >= sleepers + 64; }, 30s))
        << "the idle crowd was refused before it greeted";
    std::this_thread::sleep_for(3s);
    const double withCrowd = memory();

    // A computer from the display host's own address comes while the crowd stays.
    const auto shownBefore = e2e::occurrences(program->log(), "first frame ");
    const auto asked = std::chrono::steady_clock::now();
    auto legitimate = computerOn(display, {"--greet", "--raw", "150", "--size", "640x360", "--rate", "30"},
                                 "legitimate.out");
    const bool shown = eventually([&] { return e2e::occurrences(program->log(), "first frame ") > shownBefore; }, 30s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(shown) << "the legitimate computer's picture never reached the stage:\n" << legitimate->output();
    if (shown) {
        std::cout << "the legitimate computer's first picture was shown " << took.count() << " ms after it started\n";
    }
    legitimate->waitFor(30s);

    for (auto& computer : idle) {
        computer->stop();
    }
    idle.clear();
    // The crowd's sessions end, and their memory is handed back a moment later.
    std::this_thread::sleep_for(10s);
    const double after = memory();
    std::cout << "resident memory in MiB: " << baseline << " at start, " << afterSleepers << " after " << sleepers
              << " sleepers, " << withCrowd << " with 64 idle computers from one address, " << after
              << " once they left\n";
    const auto log = program->log();
    EXPECT_GE(e2e::occurrences(log, "sleeping Computers are kept at most"), static_cast<std::size_t>(sleepers - 8 - 1))
        << "the sleepers beyond the cap were ended";
    // The cap keeps eight sleepers' sessions, each with its ring of 640x360 pictures until their
    // sessions let the pictures go; everything else is back. A program built with the address
    // sanitizer keeps freed blocks in its quarantine (256 MB unless told otherwise) and hands none of
    // them back, so there the bound allows that much more; a program that kept every sleeper's
    // session (tens of megabytes each) still passes it.
    constexpr double allowance = addressSanitized ? 150 + 256 : 150;
    EXPECT_LT(after, baseline + allowance) << "the program kept the crowd's memory";
}

} // namespace
} // namespace ov::hostile_crowd_test
