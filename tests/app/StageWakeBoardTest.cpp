// This machine's side of computer wake on Linux: the kernel's route and neighbour tables read for
// the network's mark and the computers' hardware addresses, wake datagrams sent over UDP, and the
// stage board as computer wake reads and writes it.

#include "app/StageWakeBoard.h"
#include "app/host/WakeNetworkFacts.h"

#include "platform/TemporaryFolder.h"

#include <arpa/inet.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace ov::app::wake_network_facts_test {
namespace {

template <class T>
T wakeFactsFinish(asio::awaitable<T> call) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { result = co_await std::move(call); }, asio::detached);
    io.run();
    return std::move(*result);
}

PeerIPAddress wakeFactsIPv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t octets[] = {a, b, c, d};
    return *PeerIPAddress::fromOctets(octets);
}

constexpr const char* arpTable =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "192.168.2.1      0x1         0x2         aa:bb:cc:00:11:22     *        eth0\n"
    "192.168.2.30     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
    "10.0.0.7         0x1         0x2         02:11:22:33:44:55     *        wlan0\n"
    "192.168.2.40     0x1         0x2         not-an-address        *        eth0\n"
    "garbage\n";

constexpr const char* routeTable =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t00000000\t00000000\t0001\t0\t0\t600\t00000000\t0\t0\t0\n";

TEST(WakeNetworkFacts, OnlyCompleteNeighboursWithRealAddressesAreRead) {
    const auto found = wakefacts::neighbours(arpTable);
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].address, wakeFactsIPv4(192, 168, 2, 1));
    EXPECT_EQ(found[0].hardware, *HardwareAddress::fromText("aa:bb:cc:00:11:22"));
    EXPECT_EQ(found[0].interface, "eth0");
    EXPECT_EQ(found[1].interface, "wlan0");
}

TEST(WakeNetworkFacts, OnlyDefaultRoutesThroughARouterCount) {
    const auto routes = wakefacts::defaultRoutes(routeTable);
    ASSERT_EQ(routes.size(), 1U);
    EXPECT_EQ(routes[0].interface, "eth0");
    EXPECT_EQ(routes[0].router, wakeFactsIPv4(192, 168, 2, 1));
}

TEST(WakeNetworkFacts, TheNeighbourTableAnswersForIPv4AddressesOnTheInterfaceAsked) {
    testing::TemporaryFolder proc;
    std::ofstream(proc.path() / "arp") << arpTable;
    ProcNeighbourAddressReader reader(proc.path());
    const std::uint8_t ipv6[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    struct LookupCase {
        const char* what;
        PeerIPAddress address;
        std::optional<NetworkInterfaceID> on;
        std::optional<HardwareAddress> expected;
    };
    const auto router = HardwareAddress::fromText("aa:bb:cc:00:11:22");
    for (const auto& c : {LookupCase{"any interface", wakeFactsIPv4(192, 168, 2, 1), std::nullopt, router},
                          LookupCase{"its interface", wakeFactsIPv4(192, 168, 2, 1), NetworkInterfaceID{"eth0"}, router},
                          LookupCase{"another interface", wakeFactsIPv4(192, 168, 2, 1), NetworkInterfaceID{"wlan0"},
                                     std::nullopt},
                          LookupCase{"incomplete entry", wakeFactsIPv4(192, 168, 2, 30), std::nullopt, std::nullopt},
                          LookupCase{"unknown address", wakeFactsIPv4(192, 168, 2, 99), std::nullopt, std::nullopt},
                          LookupCase{"IPv6", *PeerIPAddress::fromOctets(ipv6), std::nullopt, std::nullopt}}) {
        EXPECT_EQ(wakeFactsFinish(reader.hardwareAddress(c.address, c.on)), c.expected) << c.what;
    }
}

TEST(WakeNetworkFacts, TheSenderReachesAUnicastDestinationAndNamesTheOnesItCannot) {
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    socklen_t length = sizeof bound;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&bound), &length);
    const auto port = ntohs(bound.sin_port);

    const std::uint8_t unreachable[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    // A network no interface is on: nothing goes out and nothing fails.
    const WakeNetwork nowhere({*HardwareAddress::fromText("aa:bb:cc:dd:ee:ff")}, {});
    UdpWakePacketSender sender;
    const auto failed = wakeFactsFinish(sender.send(
        {WakeDatagram{{1, 2, 3}, port, std::nullopt, wakeFactsIPv4(127, 0, 0, 1)},
         WakeDatagram{{4}, 9, nowhere, std::nullopt},
         WakeDatagram{{5}, 9, std::nullopt, *PeerIPAddress::fromOctets(unreachable)}}));

    pollfd readable{receiver, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 10'000), 1);
    std::uint8_t received[16] = {};
    EXPECT_EQ(recv(receiver, received, sizeof received, 0), 3);
    EXPECT_EQ(received[0], 1);
    EXPECT_EQ(received[2], 3);
    close(receiver);
    // The unreachable documentation address fails only where the machine has no IPv6 route.
    for (const auto& name : failed) {
        EXPECT_EQ(name, "2001:db8::9");
    }
}

/// A computer's status on the stage, with a surface, in the phase.
DisplaySessionStatus wakeBoardStatus(InstallationID computer, StagePhase phase) {
    DisplaySessionStatus status;
    status.peer.installationID = computer;
    status.peer.name = "Computer";
    status.lifetime = 1;
    status.phase = phase;
    status.hasSurface = true;
    return status;
}

TEST(StageWakeBoard, ReadsTheComputersAtTheirLockScreenAndShowsTheOnesCalled) {
    const auto shared = std::make_shared<StageBoard>();
    auto& board = *shared;
    StageWakeBoard wake(shared);
    EXPECT_TRUE(wake.lockedComputers().empty());
    const auto locked = InstallationID(Uuid::random());
    board.report(wakeBoardStatus(locked, StagePhase::computerLocked()));
    board.report(wakeBoardStatus(InstallationID(Uuid::random()), StagePhase::connected()));
    EXPECT_EQ(wake.lockedComputers(), std::unordered_set<InstallationID>{locked});

    const auto computer = InstallationID(Uuid::random());
    wake.showCalled({computer});
    EXPECT_EQ(board.states.value().calledComputers, std::set<InstallationID>{computer});
    wake.showCalled({});
    EXPECT_TRUE(board.states.value().calledComputers.empty());
}

} // namespace
} // namespace ov::app::wake_network_facts_test
