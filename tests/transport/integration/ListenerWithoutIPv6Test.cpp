// The listener on any address of a machine that cannot listen on IPv6: its sockets come from an
// opener that refuses what such a kernel refuses, and a computer still reaches it over IPv4.

#include "support/LoopbackListenerFixture.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ov::listener_without_ipv6_test {
namespace {

using computer::TestComputerConnection;
using wire::ChannelKind;

/// A kernel built or booted without IPv6: every AF_INET6 socket is refused.
std::expected<int, std::error_code> withoutIPv6(int family, int type, int protocol) {
    if (family == AF_INET6) {
        return std::unexpected(std::error_code(EAFNOSUPPORT, std::system_category()));
    }
    return openSystemSocket(family, type, protocol);
}

/// A system that makes IPv6 sockets but will not let one take IPv4 as well: the socket handed out
/// is already bound (to IPv6's loopback), and a bound socket's IPv6-only switch cannot be turned.
std::expected<int, std::error_code> ipv6Alone(int family, int type, int protocol) {
    auto opened = openSystemSocket(family, type, protocol);
    if (opened && family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        if (::bind(*opened, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(*opened);
            return std::unexpected(std::error_code(error, std::system_category()));
        }
    }
    return opened;
}

/// Whether a plain TCP connection to `address`:`port` is taken.
bool reaches(const std::string& address, std::uint16_t port) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(address), port), error);
    return !error;
}

bool machineHasIPv6Loopback() {
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

struct Machine {
    const char* name;
    SocketOpener opener;
    /// What the log says once, when IPv4 is all it listens on; empty when it takes both families.
    std::string said;
};

std::ostream& operator<<(std::ostream& out, const Machine& machine) { return out << machine.name; }

class ListenerOnAnyAddress : public testing::LoopbackListenerFixture<::testing::TestWithParam<Machine>> {
protected:
    void SetUp() override { runtime.start(); }

    void listenAnywhere() {
        TCPConnectionListener::Options options;
        options.openSocket = GetParam().opener;
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, std::move(options));
        port = static_cast<std::uint16_t>(run(listener->start(ListeningPortChoice::automatic())).number());
    }
    std::size_t linesSaying(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log->messages(LogCategory::transport)) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

TEST_P(ListenerOnAnyAddress, AComputerIsAdmittedOverIPv4AndTheMissingIPv6IsSaidOnce) {
    const Machine& machine = GetParam();
    ASSERT_NO_THROW(listenAnywhere());

    auto computer = connect();
    const auto token = wire::SessionToken::random();
    EXPECT_EQ(computer->openPlain(token, ChannelKind::control()).sessionToken, token);
    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->sessionToken(), token);

    EXPECT_EQ(listener->takesIPv6(), machine.said.empty());
    if (!machine.said.empty()) {
        EXPECT_EQ(linesSaying(machine.said), 1U);
        // Nothing listens on IPv6 any more.
        if (machineHasIPv6Loopback()) {
            EXPECT_FALSE(reaches("::1", port));
        }
    } else if (machineHasIPv6Loopback()) {
        EXPECT_TRUE(reaches("::1", port));
    }

    // Stopped and started again: still IPv4, said no more.
    run(listener->stop());
    // (The same port, or a new one where the old socket was not yet closed.)
    port = static_cast<std::uint16_t>(run(listener->start(ListeningPortChoice::automatic())).number());
    EXPECT_TRUE(reaches("127.0.0.1", port));
    if (!machine.said.empty()) {
        EXPECT_EQ(linesSaying(machine.said), 1U);
        EXPECT_EQ(linesSaying("IPv6"), 1U);
    } else {
        EXPECT_EQ(linesSaying("IPv6"), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ListenerOnAnyAddress,
    ::testing::Values(
        Machine{"withBothFamilies", openSystemSocket, ""},
        Machine{"withoutIPv6", withoutIPv6,
                "IPv6 is not available on this machine (POSIX 97: Address family not supported by protocol); "
                "listening on IPv4 alone"},
        Machine{"refusingIPv4OnIPv6Sockets", ipv6Alone,
                "IPv6 connections cannot take IPv4 as well on this machine (POSIX 22: Invalid argument); listening on "
                "IPv4 alone"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ov::listener_without_ipv6_test
