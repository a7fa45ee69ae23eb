// This machine's links, wake addresses, wake calls and neighbours, checked in network namespaces of
// the test's own against what `ip` says of the same namespace.

#include "application/devices/ComputerWake.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/e2e/NetworkNamespace.h"
#include "platform/network/InterfaceClassifier.h"
#include "platform/network/InterfaceListWatch.h"
#include "platform/network/LinkInventoryReader.h"
#include "platform/network/NetlinkLinkInspector.h"
#include "platform/network/RouteNetlink.h"
#include "platform/network/RouteTables.h"
#include "platform/network/UDPWakePacketSender.h"
#include "platform/network/WakeAddressReader.h"
#include "platform/network/WakeCallListener.h"
#include "platform/power/LinuxDisplaySleepControl.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/workspace/SystemEventMonitor.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeWakeNetwork.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace ov::wake_network_namespace_test {
namespace {

using namespace std::chrono_literals;
using netns::Layout;

// A skip in SetUp keeps the test body from running, so the tests can take the namespaces for
// granted. They all share the one network that was built at the start: a test that adds links,
// routes or addresses, or takes them away, has to put things back for the others.
class WakeNetworkNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!netns::unavailableReason().empty()) {
            GTEST_SKIP() << netns::unavailableReason();
        }
    }
};

/// A context run by a thread of its own for as long as the test.
struct RunningContext {
    // Members are made in the order they are declared, so the context and its work guard exist
    // before the thread calls run. Without the guard, run would return at once for want of work.
    RunningContext() : thread([this] { context.run(); }) {}
    // Releasing the guard lets run return once the remaining work is done, and the join waits for
    // that. Objects with operations pending on the context should be declared after this one, so
    // that they are destroyed first; otherwise the join could wait for ever.
    ~RunningContext() {
        work.reset();
        thread.join();
    }
    // Blocks the calling thread until the coroutine ends and rethrows what it threw. Calling it
    // from the context's own thread would deadlock, since that thread has to run the coroutine.
    template <class T>
    T wait(asio::awaitable<T> work) {
        return asio::co_spawn(context, std::move(work), asio::use_future).get();
    }
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
};

// Empty output is not JSON, so parse throws and the test fails here instead of comparing nothing.
nlohmann::json ipJson(const std::string& arguments) { return nlohmann::json::parse(netns::run("ip -j " + arguments)); }

// The option goes straight after `ip -j`: empty for the display's namespace, "-n" and a name for
// the peer's. Gives the first link-local address, or an empty text when there is none.
std::string linkLocalOf(const std::string& namespaceOption, const std::string& interface) {
    const auto shown = ipJson(namespaceOption + " -6 address show dev " + interface + " scope link");
    for (const auto& link : shown) {
        for (const auto& address : link["addr_info"]) {
            return address["local"].get<std::string>();
        }
    }
    return {};
}

std::string hardwareOf(const std::string& namespaceOption, const std::string& interface) {
    return ipJson(namespaceOption + " link show dev " + interface)[0]["address"].get<std::string>();
}

TEST_F(WakeNetworkNamespace, TheInventoryAndItsClassificationAgreeWithIp) {
    const auto links = ipJson("link show");
    const auto addresses = ipJson("address show");
    // The same kernel state is read by two routes, netlink here and ip above. Equal counts
    // together with a lookup of every name rule out both a missing interface and an additional
    // one.
    const auto kernel = kernelInterfaces(netlink::readLinks(), netlink::readAddresses());
    ASSERT_EQ(kernel.size(), links.size());
    for (const auto& shown : links) {
        const auto name = shown["ifname"].get<std::string>();
        ASSERT_TRUE(kernel.contains(name)) << name;
        const auto& facts = kernel.at(name);
        EXPECT_EQ(facts.link.index, shown["ifindex"].get<std::uint32_t>()) << name;
        std::set<std::string> flags(shown["flags"].begin(), shown["flags"].end());
        EXPECT_EQ(facts.link.isUp(), flags.contains("UP")) << name;
        // Loopback and the tunnel have other link types, so the hardware address is compared for
        // Ethernet links alone.
        if (shown["link_type"] == "ether") {
            ASSERT_TRUE(facts.link.hardware) << name;
            EXPECT_EQ(*facts.link.hardware, *HardwareAddress::fromText(shown["address"].get<std::string>())) << name;
        }
        bool linkLocal = false;
        bool ipv4 = false;
        for (const auto& link : addresses) {
            if (link["ifname"] != name) {
                continue;
            }
            for (const auto& address : link["addr_info"]) {
                linkLocal = linkLocal || (address["family"] == "inet6" && address["scope"] == "link");
                ipv4 = ipv4 || address["family"] == "inet";
            }
        }
        EXPECT_EQ(facts.hasLinkLocalAddress, linkLocal) << name;
        EXPECT_EQ(facts.hasIPv4Address, ipv4 && flags.contains("UP") && flags.contains("LOWER_UP") &&
                                            !flags.contains("LOOPBACK"))
            << name;
    }

    const auto inventory = LinkInventoryReader().read();
    const auto classified = InterfaceClassifier(inventory).classifiedInterfaces();
    ASSERT_EQ(classified.size(), 1u) << "the veth link; loopback and the tunnel are no links";
    EXPECT_EQ(classified[0].interface.systemName, Layout::displayInterface);
    EXPECT_EQ(classified[0].kind, LinkKind::ethernet);
    EXPECT_TRUE(classified[0].hasActiveLink);
    EXPECT_TRUE(classified[0].hasIPv4Address);
    EXPECT_TRUE(classified[0].hasLinkLocalAddress);
    // The tunnel stays in the inventory with its own record; it is the classifier that leaves it
    // out of the list above.
    const auto* tunnel = inventory.record(Layout::tunnelInterface);
    ASSERT_NE(tunnel, nullptr);
    EXPECT_EQ(tunnel->functionalType, InterfaceFunctionalType::other);
    EXPECT_EQ(tunnel->hardware.kind, InterfaceHardware::Kind::virtualLink);
}

TEST_F(WakeNetworkNamespace, TheWakeAddressesAreTheVethLinks) {
    const WakeAddressReader reader;
    EXPECT_EQ(reader.read(), std::vector<HardwareAddress>{*HardwareAddress::fromText(hardwareOf("", Layout::displayInterface))});
    in6_addr linkLocal{};
    ASSERT_EQ(inet_pton(AF_INET6, linkLocalOf("", Layout::displayInterface).c_str(), &linkLocal), 1);
    // in_addr holds its address in network byte order, so its four bytes in memory are already the
    // octets 192, 0, 2, 1 that fromOctets is given below.
    in_addr own{};
    inet_pton(AF_INET, Layout::displayAddress, &own);
    const auto hosts = reader.hosts();
    ASSERT_EQ(hosts.size(), 2u);
    // The order is part of what is checked: the IPv4 address comes first, then the link-local one.
    EXPECT_EQ(hosts[0], *PeerIPAddress::fromOctets(std::span(reinterpret_cast<const std::uint8_t*>(&own), 4)));
    EXPECT_EQ(hosts[1], *PeerIPAddress::fromOctets(std::span(linkLocal.s6_addr, 16)));
}

/// Sends one datagram from the peer's namespace, from `source` (any when empty).
void sendFromPeer(const std::string& to, std::uint16_t port, std::vector<std::uint8_t> bytes,
                  const std::string& source = {}) {
    // inPeer returns after its thread has ended, so capturing the parameters by reference is
    // enough. An ASSERT in here leaves the lambda alone: the failure is recorded, but the calling
    // test goes on.
    netns::inPeer([&] {
        const bool six = to.find(':') != std::string::npos;
        const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        // The source is bound as an IPv4 address, so it goes together with an IPv4 destination.
        // The port stays 0, and the kernel picks one.
        if (!source.empty()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
        }
        if (six) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            // A link-local address needs the interface it belongs to. The index is looked up on
            // the peer's thread, because interface names and indexes belong to a network
            // namespace.
            address.sin6_scope_id = if_nametoindex(Layout::peerInterface);
            inet_pton(AF_INET6, to.c_str(), &address.sin6_addr);
            EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                      static_cast<ssize_t>(bytes.size()));
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            inet_pton(AF_INET, to.c_str(), &address.sin_addr);
            EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                      static_cast<ssize_t>(bytes.size()));
        }
        ::close(fd);
    });
}

TEST_F(WakeNetworkNamespace, AWakeCallFromThePeerIsHeardAndAnOffLinkOneIsNot) {
    RunningContext running;
    testing::TemporaryFolder folder;
    auto log = std::make_shared<RecordingLogSink>();
    LinuxDisplaySleepControl control(
        std::make_unique<WakeCallListener>(running.context.get_executor(),
                                           std::make_shared<JsonDocumentFile>(folder.path() / "defaults.json"),
                                           std::make_shared<WakeCallSources>(), *log),
        *log);
    // The stream is taken before anything is sent, so that no call can arrive ahead of it.
    auto calls = control.wakeCalls();
    const auto port = control.openWakeCallPort();
    ASSERT_TRUE(port);

    // The single byte of each datagram names its way in: 4 from the off-link address, 1 over IPv4,
    // 6 over IPv6. The one to be refused goes first, so it has had its turn by the time the other
    // two are heard.
    sendFromPeer(Layout::displayAddress, *port, {4}, Layout::offLinkAddress);
    sendFromPeer(Layout::displayAddress, *port, {1});
    sendFromPeer(linkLocalOf("", Layout::displayInterface), *port, {6});
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (calls.bufferedCount() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);  // time for a wrongly accepted third call to show
    std::set<std::vector<std::uint8_t>> heard;
    // The handlers are bound to a context that this thread runs itself, so heard needs no lock.
    asio::io_context taking;
    while (calls.bufferedCount() > 0) {
        calls.next(asio::bind_executor(taking, [&](std::error_code, std::optional<std::vector<std::uint8_t>> call) {
            if (call) {
                heard.insert(*call);
            }
        }));
        taking.run();
        // A context that ran out of work stays stopped; without the restart, the next run would
        // return without calling the handler.
        taking.restart();
    }
    // A set is compared because the two calls may arrive in either order.
    EXPECT_EQ(heard, (std::set<std::vector<std::uint8_t>>{{1}, {6}}))
        << "the IPv4 and IPv6 calls from the link; not the one from an address on no subnet of it";
}

TEST_F(WakeNetworkNamespace, ThePeersNeighbourEntriesAreFoundIPv6Too) {
    const auto peerLinkLocal = linkLocalOf("-n " + std::string(Layout::peerNamespaceName), Layout::peerInterface);
    const auto peerHardware = *HardwareAddress::fromText(
        hardwareOf("-n " + std::string(Layout::peerNamespaceName), Layout::peerInterface));
    // A datagram to each of the peer's addresses makes the kernel resolve them.
    for (const auto& to : {std::string(Layout::peerAddress), peerLinkLocal}) {
        const bool six = to.find(':') != std::string::npos;
        const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        const std::uint8_t byte = 0;
        if (six) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(9);
            // The index is that of the display's end here, since this socket sends from the
            // display's namespace. Nothing has to listen at the other end: the kernel must learn
            // the peer's hardware address before it can send at all.
            address.sin6_scope_id = if_nametoindex(Layout::displayInterface);
            inet_pton(AF_INET6, to.c_str(), &address.sin6_addr);
            ::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(9);
            inet_pton(AF_INET, to.c_str(), &address.sin_addr);
            ::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        ::close(fd);
    }
    RunningContext running;
    NetlinkNeighbourAddressReader reader;
    in6_addr six{};
    inet_pton(AF_INET6, peerLinkLocal.c_str(), &six);
    in_addr four{};
    inet_pton(AF_INET, Layout::peerAddress, &four);
    const auto sixAddress = *PeerIPAddress::fromOctets(std::span(six.s6_addr, 16));
    const auto fourAddress = *PeerIPAddress::fromOctets(std::span(reinterpret_cast<const std::uint8_t*>(&four), 4));
    std::optional<HardwareAddress> foundSix;
    std::optional<HardwareAddress> foundFour;
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Resolution goes on after sendto has returned, so both addresses are asked for again until
    // each has an answer or 5 seconds have passed.
    while ((!foundSix || !foundFour) && std::chrono::steady_clock::now() < until) {
        // The IPv6 address is link-local and is asked for on a named interface; the IPv4 one is
        // asked for without naming any.
        foundSix = running.wait(reader.hardwareAddress(sixAddress, NetworkInterfaceID{Layout::displayInterface}));
        foundFour = running.wait(reader.hardwareAddress(fourAddress, std::nullopt));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(foundSix, peerHardware);
    EXPECT_EQ(foundFour, peerHardware);
    // The address is known by now, so an empty answer shows that the interface limits the search
    // and is not a mere hint.
    EXPECT_FALSE(running.wait(reader.hardwareAddress(sixAddress, NetworkInterfaceID{"no-such-link"})));
}

TEST_F(WakeNetworkNamespace, AWakePacketReachesThePeerOverBothFamilies) {
    // The peer listens on one port on both families, as a sleeping computer's network card would
    // see the packets.
    int four = -1;
    int six = -1;
    std::uint16_t port = 0;
    // A socket stays in the namespace it was made in, so both descriptors can be read from the
    // test's own thread later.
    netns::inPeer([&] {
        six = ::socket(AF_INET6, SOCK_DGRAM, 0);
        const int on = 1;
        // Without this option the IPv6 socket would also claim the port for IPv4, and the second
        // bind below would fail.
        setsockopt(six, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        ASSERT_EQ(::bind(six, reinterpret_cast<const sockaddr*>(&any6), sizeof any6), 0);
        socklen_t length = sizeof any6;
        getsockname(six, reinterpret_cast<sockaddr*>(&any6), &length);
        // The kernel chose the port, and the IPv4 socket takes the same one: if it gave 40000,
        // both families listen on 40000 and a single datagram description serves for both.
        port = ntohs(any6.sin6_port);
        four = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_port = htons(port);
        ASSERT_EQ(::bind(four, reinterpret_cast<const sockaddr*>(&any4), sizeof any4), 0);
    });
    // A failed ASSERT in the lambda does not end this test. If the IPv6 bind failed, the port is
    // still 0 and the test stops here.
    ASSERT_GT(port, 0);
    RunningContext running;
    UDPWakePacketSender sender;
    const auto failed = running.wait(sender.send({WakeDatagram{{0xff, 0xff, 0xff}, port, std::nullopt, std::nullopt}}));
    EXPECT_TRUE(failed.empty());
    for (const int fd : {four, six}) {
        // A lost packet fails the check after two seconds instead of blocking the test for ever.
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // Larger than the three bytes sent, so a longer datagram would show its length and not be
        // cut to a matching 3.
        std::uint8_t bytes[16];
        EXPECT_EQ(::recv(fd, bytes, sizeof bytes, 0), 3) << (fd == four ? "the IPv4 broadcast" : "the all-nodes copy");
        ::close(fd);
    }
}

/// Where computer wake calls nobody locked and shows what it called nowhere.
class NoWakeBoard final : public ComputerWakeBoard {
public:
    std::unordered_set<InstallationID> lockedComputers() const override { return {}; }
    void showCalled(std::unordered_set<InstallationID>) override {}
};

TEST_F(WakeNetworkNamespace, AComputerRememberedOnALinkWithoutADefaultRouteGetsItsUnicastMagicPacket) {
    // Also guards against a default route left behind by another test, which would make this one
    // prove nothing.
    ASSERT_EQ(netns::run("ip -4 route show default"), "") << "the link has no default route";
    // The sleeping computer's network card, as the peer: port 9 on every IPv4 address, each
    // datagram with the address it was sent to.
    int card = -1;
    netns::inPeer([&] {
        card = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // The socket is bound to every address, so the data alone cannot tell a broadcast from a
        // unicast copy. This option makes the kernel deliver the destination address with each
        // datagram.
        setsockopt(card, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(9);
        ASSERT_EQ(::bind(card, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    });
    ASSERT_GE(card, 0);

    // The wake logic runs on the test's thread, and just when runReady is called. The test never
    // advances the virtual clock, so what waits for a later time stays waiting.
    StepExecutor step;
    auto clock = std::make_shared<VirtualClock>(step, MonotonicInstant(), WallClockDate::fromUnixSeconds(1'800'000'000));
    auto log = std::make_shared<RecordingLogSink>();
    auto wake = ComputerWake::make(
        step.executor(),
        ComputerWakePorts{std::make_shared<UDPWakePacketSender>(), std::make_shared<ov::testing::FakeWakeTargetStore>(),
                          std::make_shared<NetlinkNetworkMarkReader>(), std::make_shared<NetlinkNeighbourAddressReader>(),
                          std::make_shared<ov::testing::FakeIdentitySignatures>()},
        std::make_shared<NoWakeBoard>(), clock, nullptr, log);
    // Runs one coroutine to its end in a single runReady. Work that has to wait for something else
    // is not finished by then and fails the check, though the ASSERT leaves just this lambda.
    const auto finish = [&](std::function<asio::awaitable<void>()> work) {
        auto task = spawnTask(step.executor(), std::move(work));
        step.runReady();
        ASSERT_TRUE(task.isFinished());
    };
    const auto computer = InstallationID::random();
    // This address travels as content of the magic packet. Delivery goes by the IP address, so it
    // need not be the hardware address of the peer's interface.
    const HardwareAddress card9({0x3c, 0x22, 0xfb, 0x10, 0x20, 0x30});
    in_addr peer{};
    inet_pton(AF_INET, Layout::peerAddress, &peer);
    const auto stated = *PeerIPAddress::fromOctets(std::span(reinterpret_cast<const std::uint8_t*>(&peer), 4));
    // Each call made apart from its co_await: GCC 12 mishandles temporaries inside one.
    ComputerWake::AskToWake noAsking = [](std::unordered_set<InstallationID>) -> asio::awaitable<void> { co_return; };
    finish([&]() -> asio::awaitable<void> {
        auto starting = wake->start(InstallationID::random(),
                                    ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 1)}, std::move(noAsking));
        co_await std::move(starting);
    });
    const auto statement = *ComputerWakeStatement::make({card9}, 50000, {stated});
    finish([&]() -> asio::awaitable<void> {
        auto keeping = wake->keep(computer, statement, {});
        co_await std::move(keeping);
    });
    EXPECT_TRUE(log->contains("by 1 subnet")) << "remembered on the link's own subnet";
    finish([&]() -> asio::awaitable<void> {
        auto waking = wake->wakeComputers({});
        co_await std::move(waking);
    });
    EXPECT_TRUE(log->contains("calling 1 Computers"));

    // The first round goes out at once: one broadcast, and the unicast copy to the stated address.
    timeval patience{2, 0};
    setsockopt(card, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::set<std::string> reachedAt;
    // Ends when the unicast copy has been seen, or when recvmsg fails, which includes two seconds
    // without a datagram.
    for (;;) {
        std::uint8_t bytes[128];
        // The CMSG macros read this buffer as cmsghdr records, hence the alignment; CMSG_SPACE
        // adds the header and the padding to the size of the payload.
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        // recvmsg overwrites this length with what it used, so the message is set up afresh in
        // each round.
        message.msg_controllen = sizeof control;
        const auto got = ::recvmsg(card, &message, 0);
        if (got < 0) {
            break;
        }
        // A magic packet is six bytes of 0xff and then the hardware address sixteen times: 6 + 16
        // * 6 = 102. Bytes 6 to 11 are the first repetition, here 3c 22 fb 10 20 30. Any other
        // datagram on the port is passed over.
        if (got != 102 || !std::equal(bytes + 6, bytes + 12, card9.bytes().begin())) {
            continue;
        }
        for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo information{};
                // Copied out because the data in a control message need not be aligned for the
                // structure.
                std::memcpy(&information, CMSG_DATA(header), sizeof information);
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &information.ipi_addr, text, sizeof text);
                reachedAt.insert(text);
            }
        }
        if (reachedAt.contains(Layout::peerAddress)) {
            break;
        }
    }
    ::close(card);
    EXPECT_TRUE(reachedAt.contains(Layout::peerAddress)) << "the unicast magic packet to the stated address";
    // Work that the stop sets free still needs a turn of the executor, while the ports and the log
    // exist.
    wake->stop();
    step.runReady();
}

TEST_F(WakeNetworkNamespace, TheListWatchAndTheNetworkReturnHearTheKernel) {
    RunningContext running;
    // The callbacks run on the context's thread while this thread polls, so the counters are
    // atomic.
    std::atomic<int> listChanges = 0;
    std::atomic<int> returns = 0;
    RecordingLogSink log;
    InterfaceListWatch watch(log);
    auto subscription = watch.watch(running.context.get_executor(), [&] { ++listChanges; });
    ASSERT_TRUE(subscription);
    // The display's only routable address goes and comes back.
    const std::string address = std::string(Layout::displayAddress) + "/24 dev " + Layout::displayInterface;
    netns::run("ip address del " + address);
    // Made after the address was removed, so that it starts on a network that is away and the
    // address added below is a return.
    auto watcher = NetworkReturnWatcher::make(running.context.get_executor(), [&] { ++returns; });
    ASSERT_TRUE(watcher);
    std::this_thread::sleep_for(100ms);
    // The link changes while it still has no routable address. If this were taken for a return,
    // the count below would be 2 and not 1.
    netns::run("ip link set " + std::string(Layout::displayInterface) + " mtu 1400");  // a state change only
    netns::run("ip address add " + address);
    netns::run("ip link add ov-listed type veth peer name ov-listed-peer");
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((listChanges == 0 || returns == 0) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    // Leaves time for a wrong second return to show before the exact count is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(returns.load(), 1);
    // A pair is two interfaces and may be announced in more than one message, so the number of
    // calls is not fixed.
    EXPECT_GE(listChanges.load(), 1) << "the new pair";
    // Counted before the subscription ends; deleting the pair below would raise it if the callback
    // were still connected.
    const int beforeEnd = listChanges.load();
    subscription.reset();
    // Deleting one end of a veth pair removes the other with it, which puts the list back as it
    // was.
    netns::run("ip link delete ov-listed");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(listChanges.load(), beforeEnd) << "no call after the subscription ended";
    // Puts back the usual Ethernet size, because the link is shared with the other tests.
    netns::run("ip link set " + std::string(Layout::displayInterface) + " mtu 1500");
}

TEST_F(WakeNetworkNamespace, TheSystemEventMonitorPublishesTheNetworksReturnAndAnEndedWatcherIsSilent) {
    RunningContext running;
    auto log = std::make_shared<RecordingLogSink>();
    std::atomic<int> endedReturns = 0;
    // This watcher is alive at first and is released before the address goes, so that silence
    // afterwards comes from its end and not from a failure to start.
    auto ended = NetworkReturnWatcher::make(running.context.get_executor(), [&] { ++endedReturns; });
    ASSERT_TRUE(ended);
    auto monitor = std::make_unique<SystemEventMonitor>(std::set<std::string>{}, *log, running.context.get_executor());
    auto events = monitor->events();
    std::atomic<int> returns = 0;
    // Reads until the stream gives an empty event. The future therefore becomes ready when the
    // stream ends, which the last check relies on. events and returns are captured by reference
    // and have to outlive the coroutine.
    auto reader = asio::co_spawn(running.context, [&]() -> asio::awaitable<void> {
        while (auto event = co_await events.next(asio::use_awaitable)) {
            if (std::holds_alternative<SystemEvent::NetworkReturned>(event->value)) {
                ++returns;
            }
        }
    }, asio::use_future);
    // Gives the reader and the monitor time to start before the network changes.
    std::this_thread::sleep_for(100ms);
    ended.reset();
    // The display's only routable address goes and comes back.
    const std::string address = std::string(Layout::displayAddress) + "/24 dev " + Layout::displayInterface;
    netns::run("ip address del " + address);
    // Keeps the loss and the return apart, so that the monitor can notice the network as gone
    // before it comes back.
    std::this_thread::sleep_for(100ms);
    netns::run("ip address add " + address);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (returns == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    // Time for a second event, or a call from the ended watcher, to show before the counts are
    // compared.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(returns.load(), 1);
    EXPECT_TRUE(log->contains("The network returned"));
    EXPECT_EQ(endedReturns.load(), 0) << "a watcher that ended calls nothing";
    // Releasing the monitor ends its watcher and every stream.
    monitor.reset();
    // Without an end of the stream the reader would wait for its next event, and the wait would
    // time out. The context would then still have work when it is torn down.
    EXPECT_EQ(reader.wait_for(5s), std::future_status::ready);
}

TEST_F(WakeNetworkNamespace, ATenThousandRouteTableIsReadWhole) {
    const std::string batch = "/run/orvane-routes.batch";
    {
        std::ofstream routes(batch);
        for (int i = 0; i < 10'000; ++i) {
            // The number is written in hexadecimal, so each round gives a /48 of its own: 0 gives
            // 2001:db8:0::/48 and 9999 gives 2001:db8:270f::/48.
            routes << fmt::format("route add 2001:db8:{:x}::/48 dev {}\n", i, Layout::displayInterface);
        }
        // The gateway lies in the display's /24, so the kernel accepts it as reachable on the
        // link; no host has to answer there.
        routes << fmt::format("route add default via 192.0.2.254 dev {}\n", Layout::displayInterface);
    }
    bool ok = false;
    // One ip process reads the whole batch; ten thousand commands through the shell would take far
    // longer. The stream was closed at the end of its block, so the file is complete by now.
    netns::run("ip -batch " + batch + " 2>&1", &ok);
    ASSERT_TRUE(ok);
    // A table of this size comes from the kernel in many netlink messages. A reader that stopped
    // after the first of them would give a smaller count below.
    const auto six = netlink::readRoutes(AF_INET6);
    // Counts the routes under 2001:db8 with a length of 48, so the kernel's own, such as
    // fe80::/64, do not disturb the exact number.
    const auto documentation = std::count_if(six.begin(), six.end(), [](const netlink::KernelRoute& route) {
        return route.destinationLength == 48 && route.destination.size() == 16 && route.destination[0] == 0x20 &&
               route.destination[1] == 0x01 && route.destination[2] == 0x0d && route.destination[3] == 0xb8;
    });
    EXPECT_EQ(documentation, 10'000);
    // The search is limited to the index of the display's interface, where the batch put the one
    // default route.
    const auto gateways = RouteTables::defaultGateways(netlink::readRoutes(AF_INET),
                                                       {if_nametoindex(Layout::displayInterface)});
    EXPECT_EQ(gateways.size(), 1u);
    // ip marks the routes it adds as proto boot unless told otherwise, so the flush spares those
    // the kernel made itself, link-local among them. The IPv4 default route goes too, since
    // another test requires that there is none.
    netns::run("ip -6 route flush dev " + std::string(Layout::displayInterface) + " proto boot; ip route del default");
}

TEST_F(WakeNetworkNamespace, TheInspectorFollowsLinksThatComeAndGo) {
    RunningContext running;
    auto log = std::make_shared<RecordingLogSink>();
    auto inspector = NetlinkLinkInspector::make(running.context.get_executor(), std::make_shared<UptimeClock>(), log);
    const auto first = running.wait(inspector->currentFacts());
    ASSERT_FALSE(first.interfaces.empty());
    EXPECT_EQ(first.interfaces[0].interface.systemName, Layout::displayInterface);
    EXPECT_EQ(first.cable, CableState::noThunderboltHardware());
    EXPECT_TRUE(log->contains("Cable: noThunderboltHardware; computers on Thunderbolt: 0"));
    // The medium passed in says wifi on purpose, so that an answer of ethernet can come from the
    // inventory alone.
    EXPECT_EQ(running.wait(inspector->linkKind(NetworkInterfaceID{Layout::displayInterface}, InterfaceMedium::wifi)),
              LinkKind::ethernet)
        << "the inventory decides, not the reported medium";

    auto updates = inspector->factUpdates();
    bool ok = false;
    netns::run("ip link add ov-extra type veth peer name ov-extra-peer", &ok);
    ASSERT_TRUE(ok);
    // Asked as soon as ip has returned, when the kernel's announcement may not have been handled
    // yet.
    EXPECT_EQ(running.wait(inspector->linkKind(NetworkInterfaceID{"ov-extra"}, std::nullopt)), LinkKind::ethernet)
        << "a link that just appeared is read before it is judged";
    const auto until = std::chrono::steady_clock::now() + 5s;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
        const auto facts = running.wait(inspector->currentFacts());
        // Looks for the other end of the pair, which was never asked for by name, so its
        // appearance cannot be owed to the question above.
        seen = std::any_of(facts.interfaces.begin(), facts.interfaces.end(),
                           [](const auto& entry) { return entry.interface.systemName == "ov-extra-peer"; });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen) << "the kernel's announcement brought a refresh";
    // Takes ov-extra-peer away as well, leaving the links as the test found them.
    netns::run("ip link delete ov-extra");
    // Released while the context still runs, so that what the inspector had pending there can
    // finish before the thread is joined.
    inspector.reset();
}

} // namespace
} // namespace ov::wake_network_namespace_test
