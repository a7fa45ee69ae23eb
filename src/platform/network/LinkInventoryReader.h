#pragma once

#include "platform/network/LinkInventory.h"
#include "platform/network/NetworkConfigurationReader.h"
#include "platform/network/RegistryReader.h"
#include "platform/network/RouteNetlinkMessages.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What the kernel says of one interface: its link and the facts its addresses give.
struct KernelInterface {
    netlink::KernelLink link;
    /// An IPv4 address while the interface is up, running and not loopback.
    bool hasIPv4Address = false;
    /// fe80::/10, fc00::/7 and 2000::/3 addresses, whatever the interface's flags.
    bool hasLinkLocalAddress = false;
    bool hasUniqueLocalAddress = false;
    bool hasGlobalAddress = false;
};

/// The kernel's interfaces by name, from one reading of its links and addresses. An address of an
/// interface that is not among the links (it vanished between the two reads) is ignored.
std::map<std::string, KernelInterface> kernelInterfaces(const std::vector<netlink::KernelLink>& links,
                                                        const std::vector<netlink::KernelAddress>& addresses);

/// The link inventory on Linux: every interface the kernel lists, with its hardware, the
/// Thunderbolt links and the receptacles from sysfs (`RegistryReader`), the kernel's bridges with
/// their members, and the network services from NetworkManager where it runs.
///
/// How the records are filled here:
/// - functional type: loopback; Wi-Fi where sysfs shows a wireless device ("p2p-" names are the
///   peer-to-peer function); wired for other Ethernet-type links; cellular for raw-IP (modem) links;
///   other for every other link type (tunnels, PPP, WireGuard).
/// - hardware: as `RegistryReader` finds it; virtual for every interface when sysfs is unreadable.
/// - listed by the system: any interface with a device below it, and the virtual Ethernet links
///   that stand for a cable (veth, macvlan, ipvlan, vlan, macvtap), such as a container's or a
///   network namespace's; loopback, bridges, tunnels and dummies are not.
/// - active link: up and running (the carrier is present).
/// - services: known only when a configuration reader is given (the reader owns it) and
///   NetworkManager answers.
/// Nothing here fails: an unreadable sysfs entry reads as absent.
class LinkInventoryReader {
public:
    explicit LinkInventoryReader(std::filesystem::path sysfsRoot = "/sys",
                                 std::unique_ptr<const NetworkConfigurationReader> configuration = nullptr)
        : registry_(std::move(sysfsRoot)), configuration_(std::move(configuration)) {}

    /// Reads the kernel's links and addresses over rtnetlink, then sysfs and NetworkManager.
    LinkInventory read() const;
    /// The same with the services as last read (NetworkManager may take seconds to answer, so a
    /// reader that must not wait asks it elsewhere and keeps its answer); none: unknown.
    LinkInventory readWith(const std::optional<NetworkConfigurationReader::Snapshot>& services) const;
    /// The reader of the services; none where they are not read.
    const std::shared_ptr<const NetworkConfigurationReader>& configuration() const noexcept { return configuration_; }
    /// The inventory of interfaces already read.
    LinkInventory inventoryOf(const std::map<std::string, KernelInterface>& interfaces) const;
    /// The three sources merged: the records in the kernel's names' order; without the device
    /// tree every interface is virtual with no Thunderbolt link or receptacle; without the
    /// services they are unknown.
    static LinkInventory merge(const std::map<std::string, KernelInterface>& kernel,
                               const std::optional<RegistryReader::Snapshot>& registry,
                               const std::optional<NetworkConfigurationReader::Snapshot>& configuration);

private:
    LinkInventory inventoryOf(const std::map<std::string, KernelInterface>& interfaces,
                              const std::optional<NetworkConfigurationReader::Snapshot>& services) const;

    RegistryReader registry_;
    /// None: the services are unknown. Shared with the questions asked of it elsewhere.
    std::shared_ptr<const NetworkConfigurationReader> configuration_;
};

} // namespace ov
