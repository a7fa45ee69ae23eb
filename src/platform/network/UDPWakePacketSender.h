#pragma once

#include "platform/network/RouteTables.h"
#include "platform/network/WakeAddressReader.h"
#include "ports/power/WakePorts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// Sends wake datagrams out of every wake-able interface (Ethernet, then Thunderbolt, then Wi-Fi)
/// on which they may leave:
/// - without a destination, to 255.255.255.255 on an interface with IPv4 and to ff02::1 (all nodes,
///   scoped to the interface) on one with an IPv6 link-local address;
/// - to an IPv4 destination only on the interface whose subnet holds it (never to that subnet's
///   network or broadcast address); to an IPv6 destination only when it is link-local, on every
///   interface with a link-local address.
/// A datagram with a network leaves only on interfaces whose network meets it. Returns the names of
/// the interfaces on which some datagram failed, each once; a skipped datagram is no failure.
/// The routing tables are read once a batch, and only when some datagram has a network or a
/// destination. Each send opens its own socket and closes it.
class UDPWakePacketSender final : public WakePacketSender {
public:
    /// One datagram to send on one interface.
    struct Send {
        std::size_t datagram = 0;
        std::string interface;
        std::uint32_t index = 0;
        /// 4 or 16 bytes.
        std::vector<std::uint8_t> to;
        std::uint16_t port = 0;
        friend bool operator==(const Send&, const Send&) = default;
    };
    using Sending = std::function<bool(const Send& send, std::span<const std::uint8_t> bytes)>;

    /// `sending` puts one datagram on the wire; by default through a UDP socket of its own.
    explicit UDPWakePacketSender(Sending sending = sendOnSocket) : sending_(std::move(sending)) {}

    asio::awaitable<std::vector<std::string>> send(std::vector<WakeDatagram> datagrams) override;

    /// What goes where, in interface order and then datagram order.
    static std::vector<Send> plan(const std::vector<WakeDatagram>& datagrams,
                                  const std::vector<WakeAddressReader::Interface>& interfaces,
                                  const std::map<std::uint32_t, NetlinkNetworkMarkReader::Link>& links);
    static bool sendOnSocket(const Send& send, std::span<const std::uint8_t> bytes);

private:
    Sending sending_;
};

} // namespace ov
