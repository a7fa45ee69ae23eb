#pragma once

#include "platform/commands/AdministratorBatchRunner.h"
#include "ports/link/LinkPorts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::app {

/// The link-local address service of this system. An interface lacks its IPv6 link-local address
/// here when IPv6 is switched off on it ("disable_ipv6") or its address generation is turned off
/// ("addr_gen_mode" 1), both read from /proc/sys/net/ipv6/conf/<interface>/. The repair is one
/// administrator batch that turns address generation and IPv6 back on for every such interface (IPv6
/// is switched off and on again, so the kernel makes the address at once). This system has no
/// secure neighbour discovery: that state always reads as unknown.
///
/// Promises: an interface name enters a path or the batch only when it is a plausible kernel name
/// (1 to 15 characters of letters, digits and "-_.:@", not "." or ".."); others are skipped. An
/// interface that disappears between the reading and the batch makes its lines fail quietly; the
/// batch still turns the others on.
class ProcLinkLocalAddressService final : public LinkLocalAddressService {
public:
    ProcLinkLocalAddressService(std::shared_ptr<AdministratorBatchRunner> runner,
                                std::filesystem::path configurationFolder = "/proc/sys/net/ipv6/conf");

    SecureNeighborState secureNeighborState() override { return {}; }
    /// The interfaces among those named whose IPv6 or address generation is off, sorted.
    std::vector<std::string> servicesWithIPv6Off(std::vector<std::string> among) override;
    /// Throws `LinkLocalRepairError`: `cancelled` when the prompt was dismissed, `damaged` when the
    /// runner refused this copy, `failed` otherwise. Nothing to repair returns at once.
    asio::awaitable<void> repair(const PrivilegedPrompt& prompt) override;

    /// Every interface of the folder whose IPv6 or address generation is off ("all", "default" and
    /// "lo" aside), sorted.
    std::vector<std::string> interfacesWithIPv6Off() const;
    /// The batch that turns IPv6 and address generation back on for these interfaces.
    static std::string repairBatch(const std::vector<std::string>& interfaces);
    static bool isPlausibleInterfaceName(std::string_view name);

private:
    bool isOff(const std::string& interface) const;

    std::shared_ptr<AdministratorBatchRunner> runner_;
    std::filesystem::path folder_;
};

} // namespace ov::app
