#pragma once

#include "core/wake/HardwareAddress.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct nlmsghdr;

namespace ov::netlink {

/// What the kernel's routing socket says of one network interface (a link message).
struct KernelLink {
    std::uint32_t index = 0;
    std::string name;
    /// The link-level type (ARPHRD_*).
    std::uint16_t type = 0;
    /// The interface flags (IFF_*).
    std::uint32_t flags = 0;
    /// The 6-byte hardware address; none for links of another address length.
    std::optional<HardwareAddress> hardware;
    /// The device's own address where the kernel tells it (a link whose address was changed or
    /// randomised keeps its permanent one here).
    std::optional<HardwareAddress> permanentHardware;
    /// The driver kind of a virtual link ("veth", "bridge", "tun", ...); none for hardware.
    std::optional<std::string> kind;
    /// The index of the bridge or bond this link is enslaved to.
    std::optional<std::uint32_t> master;
    /// The kernel's operational state (IF_OPER_*), when it says.
    std::optional<std::uint8_t> operState;

    bool isUp() const noexcept;
    bool isRunning() const noexcept;
    bool isLoopback() const noexcept;
    friend bool operator==(const KernelLink&, const KernelLink&) = default;
};

/// Whether 16 bytes are an IPv6 link-local address (fe80::/10).
inline bool isIPv6LinkLocal(std::span<const std::uint8_t> address) noexcept {
    return address.size() == 16 && address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

/// One address of an interface.
struct KernelAddress {
    std::uint32_t index = 0;
    /// AF_INET (4 bytes) or AF_INET6 (16 bytes).
    std::uint8_t family = 0;
    std::vector<std::uint8_t> address;
    std::uint8_t prefixLength = 0;
    friend bool operator==(const KernelAddress&, const KernelAddress&) = default;
};

/// One route of the main table (or any table the dump returns).
struct KernelRoute {
    std::uint8_t family = 0;
    std::uint8_t destinationLength = 0;
    std::uint32_t table = 0;
    std::uint8_t type = 0;
    /// Empty for the default route.
    std::vector<std::uint8_t> destination;
    std::vector<std::uint8_t> gateway;
    std::optional<std::uint32_t> outputInterface;
    bool isDefault() const noexcept { return destinationLength == 0; }
    friend bool operator==(const KernelRoute&, const KernelRoute&) = default;
};

/// One entry of the neighbour table (ARP for IPv4, neighbour discovery for IPv6).
struct KernelNeighbour {
    std::uint8_t family = 0;
    std::uint32_t index = 0;
    /// NUD_* bits.
    std::uint16_t state = 0;
    std::vector<std::uint8_t> address;
    std::optional<HardwareAddress> hardware;
    /// Known and not failed: reachable, stale, delayed, probing, permanent or without ARP.
    bool isUsable() const noexcept;
    friend bool operator==(const KernelNeighbour&, const KernelNeighbour&) = default;
};

/// The most entries one reply is read into; a larger table is cut there (the kernel's own tables
/// are far smaller on any machine this program runs on).
inline constexpr std::size_t maximumEntries = 65'536;

/// Readers of the bytes of one or more netlink reply messages, as received from the kernel (or
/// from anywhere: every length is checked, malformed messages and attributes are skipped, and
/// messages of other types are ignored). None of them throws.
std::vector<KernelLink> links(std::span<const std::uint8_t> replies);
std::vector<KernelAddress> addresses(std::span<const std::uint8_t> replies);
std::vector<KernelRoute> routes(std::span<const std::uint8_t> replies);
std::vector<KernelNeighbour> neighbours(std::span<const std::uint8_t> replies);

/// Calls `visit` for each message whose length fits inside the bytes (which start on a 4-byte
/// boundary), in order, until it returns false or a length does not fit.
void walkMessages(std::span<const std::uint8_t> bytes, const std::function<bool(const nlmsghdr&)>& visit);

/// Whether a notification (or reply) batch holds a message that changes links or addresses.
bool changesLinksOrAddresses(std::span<const std::uint8_t> messages);

} // namespace ov::netlink
