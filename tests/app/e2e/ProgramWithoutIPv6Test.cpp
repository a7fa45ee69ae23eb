// The program on a machine whose kernel has no IPv6 (every AF_INET6 socket refused, as a kernel
// booted with ipv6.disable=1 refuses it, through a preloaded library of the tests): it listens on
// IPv4, a computer is greeted at 127.0.0.1, wake calls are heard on IPv4, and the log says once
// that IPv6 is missing.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ov::program_without_ipv6_test {
namespace {

using namespace std::chrono_literals;

class ProgramWithoutIPv6 : public e2e::ProgramOnLink {
protected:
    ProgramWithoutIPv6() : ProgramOnLink("program-without-ipv6") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        program->writeReturningProfile();
        program->setEnvironment("LD_PRELOAD", ORVANE_REFUSE_IPV6_PRELOAD);
        // Under the address sanitizer its runtime would otherwise insist on coming first.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        program->setEnvironment("ASAN_OPTIONS", (sanitizer != nullptr && sanitizer[0] != '\0'
                                                     ? std::string(sanitizer) + ":"
                                                     : std::string()) +
                                                    "verify_asan_link_order=0");
    }
};

TEST_F(ProgramWithoutIPv6, ListensOnIPv4GreetsAComputerAtTheLoopbackAndSaysOnceThatIPv6IsMissing) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    // It shares power, so the display opens its wake-call port and states it.
    const std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "127.0.0.1", listeningPort, "--sealed",
                                             "--greet", "--power", "--idle", "4"};
    computer = std::make_unique<sandbox::ChildProcess>(
        sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/without-ipv6-computer.out"));
    EXPECT_TRUE(sandbox::eventually([&] { return computer->output().find("greeted by display") != std::string::npos; },
                                    30s))
        << computer->output();
    EXPECT_TRUE(sandbox::eventually(
        [&] { return computer->output().find("the display's wake addresses:") != std::string::npos; }, 30s))
        << computer->output();
    const auto ended = computer->waitFor(30s);
    EXPECT_TRUE(ended && *ended == 0) << computer->output();

    const std::string log = program->log();
    EXPECT_EQ(e2e::occurrences(log, "IPv6 is not available on this machine"), 1U) << log;
    EXPECT_NE(log.find("listening on IPv4 alone"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not listen"), std::string::npos) << log;
    EXPECT_EQ(log.find("the listener is down"), std::string::npos) << log;
    EXPECT_EQ(computer->output().find("wake port none"), std::string::npos) << computer->output();
    EXPECT_TRUE(program->waitForLog("listening for wake calls on UDP port ", 10s)) << program->log();
    EXPECT_NE(program->log().find(" of IPv4 alone"), std::string::npos) << program->log();
    // Said once in all: the wake listener does not say it again.
    EXPECT_EQ(e2e::occurrences(program->log(), "no IPv6"), 0U) << program->log();
}

} // namespace
} // namespace ov::program_without_ipv6_test
