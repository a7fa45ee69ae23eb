// The real listener, listening on both IP versions, in a network namespace of the test's own in
// which every address of a few /64s is this machine's: the back-off refuses the address that keeps
// failing, never its /64, so a computer from another address of that /64 is heard.

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "transport/computer/TestComputer.h"
#include "transport/listener/TCPConnectionListener.h"
#include "wire/framing/ConnectionPreamble.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ov::listener_sources_test {
namespace {

using namespace std::chrono_literals;
using computer::TestComputerConnection;

/// Runs `awaitable` on `runtime` and waits for it.
template <class T>
T runOn(IoRuntime& runtime, asio::awaitable<T> awaitable) {
    auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
    if (future.wait_for(20s) != std::future_status::ready) {
        throw std::runtime_error("timed out");
    }
    return future.get();
}

// Three connections that fail to prove themselves, each from a new address of one /64, refuse no
// one; three from one address refuse that address alone, and a computer from another address of
// its /64 is heard and proves itself.
TEST(ListenerSources, OnlyTheAddressThatKeepsFailingIsRefusedNeverItsNetwork) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a network namespace of the test's own needs root";
    }
    // Sockets belong to the namespace of the thread that makes them: the runtime's threads, and
    // the test computer's sockets, are all made on this thread or by it.
    std::thread inNamespace([] {
        if (::unshare(CLONE_NEWNET) != 0) {
            GTEST_SKIP() << "no network namespace could be made here";
        }
        // A local route makes every address of its prefix this machine's; a socket binds one only
        // with non-local binding allowed (the namespace's own setting).
        const int routed = std::system("ip link set lo up && sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                                       "ip -6 route add local fd00:6f76:1::/64 dev lo && "
                                       "ip -6 route add local fd00:6f76:2::/64 dev lo && "
                                       "ip -6 route add local fd00:6f76:ff::/64 dev lo");
        ASSERT_EQ(routed, 0) << "the namespace's routes could not be made";

        IoRuntime runtime{2};
        runtime.start();
        auto clock = std::make_shared<UptimeClock>();
        auto log = std::make_shared<RecordingLogSink>();
        auto listener = TCPConnectionListener::make(runtime.executor(), clock, log, TCPConnectionListener::Options{});
        const auto port =
            static_cast<std::uint16_t>(runOn(runtime, listener->start(ListeningPortChoice::automatic())).number());
        const std::string display = "fd00:6f76:ff::1";

        const std::vector<std::uint8_t> garbage(28, 0x55);
        for (int host = 1; host <= 3; ++host) {
            TestComputerConnection computer(display, port, 10'000ms, fmt::format("fd00:6f76:1::{:x}", host * 4099));
            computer.sendRaw(garbage);
            EXPECT_TRUE(computer.waitForEnd()) << host;
        }
        EXPECT_FALSE(log->contains("Refusing connections from one source"))
            << "three addresses of one /64 were refused as one";
        for (int attempt = 1; attempt <= 3; ++attempt) {
            TestComputerConnection computer(display, port, 10'000ms, "fd00:6f76:1::7");
            computer.sendRaw(garbage);
            EXPECT_TRUE(computer.waitForEnd()) << attempt;
        }
        EXPECT_TRUE(log->contains("Refusing connections from one source for 1000.0 ms: they keep failing to prove "
                                  "themselves"))
            << "the address that failed three times was not refused";
        // Another address of that /64, at once, is heard.
        TestComputerConnection honest(display, port, 10'000ms, "fd00:6f76:1::7777");
        EXPECT_FALSE(honest.openPlain(wire::SessionToken::random(), wire::ChannelKind::control()).security);

        if (::testing::Test::HasFailure()) {
            for (const auto& line : log->messages(LogCategory::transport)) {
                std::cerr << "log: " << line << "\n";
            }
        }
        runOn(runtime, listener->stop());
        listener.reset();
        runtime.stop();
        runtime.join();
    });
    inNamespace.join();
}

} // namespace
} // namespace ov::listener_sources_test
