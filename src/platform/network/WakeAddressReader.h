#pragma once

#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "platform/network/InterfaceAddresses.h"
#include "platform/network/LinkInventoryReader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The interfaces of this machine that can carry wake traffic (Ethernet, Thunderbolt and Wi-Fi
/// links), their hardware addresses, and the IP addresses this machine can be reached at. Every
/// call reads the kernel afresh; nothing is kept, nothing fails or logs.
class WakeAddressReader {
public:
    struct Interface {
        std::string name;
        /// The kernel's index for the name at the time of the reading.
        std::uint32_t index = 0;
        bool hasIPv4Address = false;
        bool hasLinkLocalAddress = false;
        /// Never a hidden one: the current address, else the device's permanent one.
        std::optional<HardwareAddress> hardwareAddress;
        friend bool operator==(const Interface&, const Interface&) = default;
    };

    explicit WakeAddressReader(std::filesystem::path sysfsRoot = "/sys") : inventory_(std::move(sysfsRoot)) {}

    /// Ethernet first, then Thunderbolt, then Wi-Fi; within a kind, the classifier's order.
    std::vector<Interface> interfaces() const;
    /// Of interfaces already read: the classified inventory and the kernel's facts.
    static std::vector<Interface> interfaces(const LinkInventory& inventory,
                                             const std::map<std::string, KernelInterface>& kernel);
    /// The interfaces' hardware addresses, without repeats, at most 16.
    std::vector<HardwareAddress> read() const;
    /// Each interface's first IPv4 address outside 169.254/16 and its first IPv6 link-local address,
    /// for at most the first four interfaces that have one.
    std::vector<PeerIPAddress> hosts() const;
    static std::vector<PeerIPAddress> hosts(const std::vector<InterfaceAddresses>& interfaces);
    static std::vector<HardwareAddress> hardwareAddresses(const std::vector<Interface>& interfaces);

private:
    LinkInventoryReader inventory_;
};

} // namespace ov
