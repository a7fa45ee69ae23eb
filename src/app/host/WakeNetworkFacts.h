#pragma once

#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeNetwork.h"
#include "ports/link/LinkPorts.h"
#include "ports/power/WakePorts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::app {

/// What the kernel says of the networks this machine is on, read from /proc/net and the interface
/// list: each IPv4 interface's default router and the neighbour table's hardware addresses.
/// Only IPv4 neighbours are known here (the kernel lists IPv6 neighbours through netlink alone);
/// IPv6 subnets are still taken from the interfaces' global addresses.
namespace wakefacts {

/// One line of the IPv4 neighbour table (/proc/net/arp) whose hardware address is known.
struct Neighbour {
    PeerIPAddress address;
    HardwareAddress hardware;
    std::string interface;
};
/// The complete entries of /proc/net/arp text; incomplete and malformed lines are skipped.
std::vector<Neighbour> neighbours(std::string_view arpTable);

/// One interface's default router, from /proc/net/route text.
struct DefaultRoute {
    std::string interface;
    PeerIPAddress router;
};
std::vector<DefaultRoute> defaultRoutes(std::string_view routeTable);

/// One interface that is up, with what identifies its network.
struct InterfaceNetwork {
    std::string name;
    /// The IPv4 broadcast address of the interface's subnet, when it has one.
    std::optional<PeerIPAddress> broadcast;
    WakeNetwork network;
};

/// The interfaces that are up (loopback left out), each with its subnets and the hardware address
/// of its default router when the neighbour table knows it.
std::vector<InterfaceNetwork> interfaceNetworks(const std::filesystem::path& procNet = "/proc/net");

} // namespace wakefacts

/// The network this machine is on now: every interface's routers and subnets together.
class ProcNetworkMarkReader final : public NetworkMarkReader {
public:
    explicit ProcNetworkMarkReader(std::filesystem::path procNet = "/proc/net") : procNet_(std::move(procNet)) {}
    asio::awaitable<WakeNetwork> networkMark() override;

private:
    std::filesystem::path procNet_;
};

/// The IPv4 neighbour table's hardware address for an address; none for IPv6.
class ProcNeighbourAddressReader final : public NeighbourAddressReader {
public:
    explicit ProcNeighbourAddressReader(std::filesystem::path procNet = "/proc/net") : procNet_(std::move(procNet)) {}
    asio::awaitable<std::optional<HardwareAddress>> hardwareAddress(PeerIPAddress of,
                                                                    std::optional<NetworkInterfaceID> on) override;

private:
    std::filesystem::path procNet_;
};

/// Sends wake datagrams over UDP: one to its destination when it has one, else to the broadcast
/// address of every IPv4 interface whose network the datagram's network meets (every interface
/// when it names none). Returns the interfaces (or, for a destination, the address) where a send
/// failed, each once.
class UdpWakePacketSender final : public WakePacketSender {
public:
    explicit UdpWakePacketSender(std::filesystem::path procNet = "/proc/net") : procNet_(std::move(procNet)) {}
    asio::awaitable<std::vector<std::string>> send(std::vector<WakeDatagram> datagrams) override;

private:
    std::filesystem::path procNet_;
};

} // namespace ov::app
