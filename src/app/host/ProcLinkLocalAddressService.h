#pragma once

#include "platform/commands/AdministratorBatchRunner.h"
#include "platform/network/RouteNetlinkMessages.h"
#include "ports/link/LinkPorts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::app {

/// The link-local address service of this system. An interface has IPv6 off here only when it
/// truly lacks its link-local address: it is up, carries no fe80::/10 address (both read over
/// rtnetlink) and has IPv6 switched off ("disable_ipv6") or address generation turned off
/// ("addr_gen_mode" 1) in /proc/sys/net/ipv6/conf/<interface>/. Those switches alone say nothing:
/// NetworkManager and systemd-networkd turn address generation off on every link they manage,
/// because they add the link-local address themselves. The repair is one administrator batch that
/// turns address generation and IPv6 back on (the kernel makes the address as each changes, and
/// keeps the link's other addresses, those set by hand too) on the interfaces the last
/// `servicesWithIPv6Off` named, as far as they still lack it and no network manager (NetworkManager,
/// systemd-networkd) manages them. This system has no secure neighbour discovery: that state always
/// reads as unknown.
///
/// Promises: an interface name enters a path or the batch only when it is a plausible kernel name
/// (1 to 15 characters of letters, digits and "-_.:@", not "." or ".."); others are skipped. An
/// interface that disappears between the reading and the batch makes its lines fail quietly; the
/// batch still turns the others on. Safe to call from any thread; `managedServices` asks
/// NetworkManager, which may wait up to 2 s per bus call, so it is asked only where waits hold up
/// nothing (the monitor's question runner). `repair` asks no system service: it takes the links the
/// last `managedServices` found no network manager keeping, so its caller asks that question first.
class ProcLinkLocalAddressService final : public LinkLocalAddressService {
public:
    /// The kernel's links and their addresses, as rtnetlink dumps them.
    struct KernelReading {
        std::vector<netlink::KernelLink> links;
        std::vector<netlink::KernelAddress> addresses;
    };
    using KernelReader = std::function<KernelReading()>;
    /// Whether NetworkManager manages the interface.
    using ManagerQuery = std::function<bool(const std::string& interface)>;
    /// The configuration file systemd-networkd manages the link of this index by ("" where it names
    /// none); none when networkd does not manage it.
    using NetworkdQuery = std::function<std::optional<std::string>(std::uint32_t index)>;

    ProcLinkLocalAddressService(std::shared_ptr<AdministratorBatchRunner> runner,
                                std::filesystem::path configurationFolder = "/proc/sys/net/ipv6/conf",
                                KernelReader kernel = readKernel, ManagerQuery manages = networkManagerManages,
                                NetworkdQuery networkd = networkdManages,
                                std::function<bool()> canAsk = AdministratorBatchRunner::pkexecIsInstalled);

    SecureNeighborState secureNeighborState() override { return {}; }
    /// Whether pkexec, through which the repair asks for the right, is installed.
    bool canAskForAdministrator() const override { return canAsk_(); }
    /// The interfaces among those named that lack their link-local address with IPv6 or address
    /// generation off, sorted; they are what the next repair may turn on.
    std::vector<std::string> servicesWithIPv6Off(std::vector<std::string> among) override;
    /// The interfaces among those named that NetworkManager or systemd-networkd manages, in their
    /// order; the others are what the next repair may turn on.
    std::vector<std::string> managedServices(std::vector<std::string> among) override;
    /// The interfaces among those named that systemd-networkd manages, with their configuration files.
    std::vector<NetworkdService> networkdServices(const std::vector<std::string>& among) override;
    /// Throws `LinkLocalRepairError`: `cancelled` when the prompt was dismissed, `damaged` when the
    /// runner refused this copy, `failed` otherwise. Nothing to repair returns at once.
    asio::awaitable<void> repair(const PrivilegedPrompt& prompt) override;

    /// What a repair would turn on now: the interfaces the last `servicesWithIPv6Off` named that the
    /// last `managedServices` found unmanaged, that still lack their address and that networkd does
    /// not keep now, sorted.
    std::vector<std::string> interfacesToRepair() const;
    /// The batch that turns IPv6 and address generation back on for these interfaces.
    static std::string repairBatch(const std::vector<std::string>& interfaces);
    static bool isPlausibleInterfaceName(std::string_view name);

    /// One dump of the kernel's links and one of its addresses.
    static KernelReading readKernel();
    /// NetworkManager's answer on the system bus.
    static bool networkManagerManages(const std::string& interface);
    /// systemd-networkd's state file for the link.
    static std::optional<std::string> networkdManages(std::uint32_t index);

private:
    std::vector<std::string> lacking(std::vector<std::string> among) const;
    /// The named interfaces with the configuration networkd keeps each by, where it keeps them.
    std::vector<NetworkdService> keptByNetworkd(const std::vector<std::string>& among) const;
    bool isManaged(const std::string& interface, const std::vector<NetworkdService>& networkd) const;

    std::shared_ptr<AdministratorBatchRunner> runner_;
    std::filesystem::path folder_;
    KernelReader kernel_;
    ManagerQuery manages_;
    NetworkdQuery networkd_;
    std::function<bool()> canAsk_;
    mutable std::mutex mutex_;
    std::vector<std::string> reported_;
    /// What the last `managedServices` found no network manager keeping.
    std::vector<std::string> unmanaged_;
};

} // namespace ov::app
