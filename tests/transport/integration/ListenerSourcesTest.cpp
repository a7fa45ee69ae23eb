// The real listener, listening on both IP versions, in a network namespace of the test's own in
// which every address of a few /64s is this machine's: the back-off refuses the address that keeps
// failing, never its /64, so a computer from another address of that /64 is heard; a burst queued
// while the listener was busy is taken in one turn, and the room's choice among it is kept.

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "transport/computer/TestComputer.h"
#include "transport/listener/TCPConnectionListener.h"
#include "wire/framing/ConnectionPreamble.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <array>
#include <memory>
#include <span>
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

/// A connection made with the system's calls alone, to tell how the display ended it: in order
/// (it read what it was sent and ended the connection), or by a reset (closed as it came, with
/// what it was sent unread, as a close with bytes waiting does).
class Probe {
public:
    enum class End { orderly, reset, open };

    Probe(const std::string& from, const std::string& display, std::uint16_t port)
        : descriptor_(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, from.c_str(), &local.sin6_addr);
        sockaddr_in6 remote{};
        remote.sin6_family = AF_INET6;
        remote.sin6_port = htons(port);
        ::inet_pton(AF_INET6, display.c_str(), &remote.sin6_addr);
        timeval timeout{10, 0};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        connected_ = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(descriptor_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~Probe() { ::close(descriptor_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool connected() const { return connected_; }
    void send(std::span<const std::uint8_t> bytes) { (void)::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /// Exactly `count` bytes the display sent; fewer when it ended first.
    std::vector<std::uint8_t> receive(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        while (got < count) {
            const auto n = ::recv(descriptor_, bytes.data() + got, count - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    End end() {
        std::array<std::uint8_t, 64> buffer{};
        for (;;) {
            const auto n = ::recv(descriptor_, buffer.data(), buffer.size(), 0);
            if (n == 0) {
                return End::orderly;
            }
            if (n < 0) {
                return errno == ECONNRESET ? End::reset : End::open;
            }
        }
    }

private:
    int descriptor_;
    bool connected_ = false;
};

// While the listener's one thread is busy, 40 connections that are no preamble queue up, each from
// a new address of one /64, with a computer of another /64 among them and an address in back-off
// beside them; the room holds 8. The listener takes them all in one turn and chooses among them
// before reading any: the address in back-off is refused, the computer is answered, and of the
// flood no more than the room holds is read, the rest closed as they came.
TEST(ListenerSources, AQueuedBurstIsTakenInOneTurnAndTheRoomChoosesAmongIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a network namespace of the test's own needs root";
    }
    std::thread inNamespace([] {
        if (::unshare(CLONE_NEWNET) != 0) {
            GTEST_SKIP() << "no network namespace could be made here";
        }
        const int routed = std::system("ip link set lo up && sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                                       "ip -6 route add local fd00:6f76:1::/64 dev lo && "
                                       "ip -6 route add local fd00:6f76:2::/64 dev lo && "
                                       "ip -6 route add local fd00:6f76:ff::/64 dev lo");
        ASSERT_EQ(routed, 0) << "the namespace's routes could not be made";

        IoRuntime runtime{1};
        runtime.start();
        auto clock = std::make_shared<UptimeClock>();
        auto log = std::make_shared<RecordingLogSink>();
        TCPConnectionListener::Options options;
        options.unproven = {8, 8};
        auto listener = TCPConnectionListener::make(runtime.executor(), clock, log, options);
        const auto port =
            static_cast<std::uint16_t>(runOn(runtime, listener->start(ListeningPortChoice::automatic())).number());
        const std::string display = "fd00:6f76:ff::1";
        const std::vector<std::uint8_t> garbage(28, 0x55);

        // The address that keeps failing is in back-off before the burst.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            TestComputerConnection computer(display, port, 10'000ms, "fd00:6f76:1::7");
            computer.sendRaw(garbage);
            EXPECT_TRUE(computer.waitForEnd()) << attempt;
        }
        ASSERT_TRUE(log->contains("Refusing connections from one source"));

        // The listener's thread waits while the burst queues in the system.
        std::promise<void> busy;
        std::promise<void> release;
        asio::post(runtime.executor(), [&busy, done = release.get_future()]() mutable {
            busy.set_value();
            done.wait();
        });
        busy.get_future().wait();
        constexpr int flood = 40;
        std::vector<std::unique_ptr<Probe>> burst;
        std::vector<std::unique_ptr<Probe>> refused;
        std::unique_ptr<Probe> honest;
        for (int index = 0; index < flood; ++index) {
            if (index == flood / 2) {
                honest = std::make_unique<Probe>("fd00:6f76:2::5", display, port);
                const auto preamble = wire::ConnectionPreamble{wire::ProtocolVersions::thisBuild(), wire::SessionToken::random(),
                                                               wire::ChannelKind::control(), std::nullopt}
                                          .encoded();
                honest->send(preamble);
                for (int again = 0; again < 3; ++again) {
                    refused.push_back(std::make_unique<Probe>("fd00:6f76:1::7", display, port));
                    refused.back()->send(garbage);
                }
            }
            burst.push_back(std::make_unique<Probe>(fmt::format("fd00:6f76:1::1:{:x}", index + 1), display, port));
            burst.back()->send(garbage);
        }
        for (const auto& probe : burst) {
            ASSERT_TRUE(probe->connected()) << "the system did not queue the burst";
        }
        release.set_value();

        const auto answer = honest->receive(wire::ConnectionPreamble::encodedLength);
        ASSERT_EQ(answer.size(), wire::ConnectionPreamble::encodedLength) << "the computer amid the burst was not answered";
        EXPECT_FALSE(wire::ConnectionPreamble::decode(answer).preamble.security);
        for (const auto& probe : refused) {
            EXPECT_EQ(probe->end(), Probe::End::reset) << "the address in back-off was not closed as it came";
        }
        int read = 0;
        for (const auto& probe : burst) {
            const auto end = probe->end();
            EXPECT_NE(end, Probe::End::open) << "a connection of the flood was kept";
            read += end == Probe::End::orderly ? 1 : 0;
        }
        std::cout << read << " of the " << flood << " connections of the burst were read\n";
        EXPECT_LE(read, static_cast<int>(options.unproven.total)) << "the burst was read beyond the room";
        EXPECT_GT(read, 0) << "the room kept none of the flood";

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
