#include "app/host/ProcLinkLocalAddressService.h"

#include "platform/commands/AdministratorScript.h"
#include "platform/network/NetworkManagerDevices.h"
#include "platform/network/NetworkdLinks.h"
#include "platform/network/RouteNetlink.h"

#include <sys/socket.h>

#include <algorithm>
#include <fstream>

namespace ov::app {

namespace {

std::optional<std::int64_t> readNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::int64_t value = 0;
    if (!(in >> value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ProcLinkLocalAddressService::ProcLinkLocalAddressService(std::shared_ptr<AdministratorBatchRunner> runner,
                                                         std::filesystem::path configurationFolder,
                                                         KernelReader kernel, ManagerQuery manages,
                                                         NetworkdQuery networkd, std::function<bool()> canAsk)
    : runner_(std::move(runner)), folder_(std::move(configurationFolder)), kernel_(std::move(kernel)),
      manages_(std::move(manages)), networkd_(std::move(networkd)), canAsk_(std::move(canAsk)) {}

ProcLinkLocalAddressService::KernelReading ProcLinkLocalAddressService::readKernel() {
    return {netlink::readLinks(), netlink::readAddresses()};
}

bool ProcLinkLocalAddressService::networkManagerManages(const std::string& interface) {
    return NetworkManagerDevices::manages(interface);
}

std::optional<std::string> ProcLinkLocalAddressService::networkdManages(std::uint32_t index) {
    return NetworkdLinks::managing(index);
}

bool ProcLinkLocalAddressService::isPlausibleInterfaceName(std::string_view name) {
    if (name.empty() || name.size() > 15 || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '@';
    });
}

std::vector<std::string> ProcLinkLocalAddressService::lacking(std::vector<std::string> among) const {
    std::erase_if(among, [](const std::string& name) { return !isPlausibleInterfaceName(name); });
    std::sort(among.begin(), among.end());
    among.erase(std::unique(among.begin(), among.end()), among.end());
    if (among.empty()) {
        return among;
    }
    const auto kernel = kernel_();
    std::erase_if(among, [&](const std::string& name) {
        const auto link = std::find_if(kernel.links.begin(), kernel.links.end(),
                                       [&name](const netlink::KernelLink& link) { return link.name == name; });
        // A link that is down has no addresses to lack, and loopback never carries a link-local one.
        if (link == kernel.links.end() || !link->isUp() || link->isLoopback()) {
            return true;
        }
        const bool hasLinkLocal =
            std::any_of(kernel.addresses.begin(), kernel.addresses.end(), [&link](const netlink::KernelAddress& address) {
                return address.index == link->index && address.family == AF_INET6 && netlink::isIPv6LinkLocal(address.address);
            });
        if (hasLinkLocal) {
            return true;
        }
        const auto folder = folder_ / name;
        const bool off = readNumber(folder / "disable_ipv6").value_or(0) != 0 ||
                         readNumber(folder / "addr_gen_mode").value_or(0) == 1;
        return !off;
    });
    return among;
}

std::vector<std::string> ProcLinkLocalAddressService::servicesWithIPv6Off(std::vector<std::string> among) {
    auto off = lacking(std::move(among));
    const std::lock_guard lock(mutex_);
    reported_ = off;
    return off;
}

std::vector<NetworkdService> ProcLinkLocalAddressService::keptByNetworkd(const std::vector<std::string>& among) const {
    std::vector<NetworkdService> kept;
    if (among.empty() || !networkd_) {
        return kept;
    }
    const auto kernel = kernel_();
    for (const auto& name : among) {
        const auto link = std::find_if(kernel.links.begin(), kernel.links.end(),
                                       [&name](const netlink::KernelLink& link) { return link.name == name; });
        if (link == kernel.links.end()) {
            continue;
        }
        if (auto configuration = networkd_(link->index)) {
            kept.push_back(NetworkdService{name, std::move(*configuration)});
        }
    }
    return kept;
}

bool ProcLinkLocalAddressService::isManaged(const std::string& interface,
                                            const std::vector<NetworkdService>& networkd) const {
    // networkd's own files answer at once; NetworkManager is asked over the bus only for the rest.
    const bool byNetworkd = std::any_of(networkd.begin(), networkd.end(),
                                        [&interface](const NetworkdService& kept) { return kept.service == interface; });
    return byNetworkd || manages_(interface);
}

std::vector<std::string> ProcLinkLocalAddressService::managedServices(std::vector<std::string> among) {
    const auto networkd = keptByNetworkd(among);
    std::vector<std::string> unmanaged;
    std::erase_if(among, [&](const std::string& name) {
        const bool managed = isManaged(name, networkd);
        if (!managed) {
            unmanaged.push_back(name);
        }
        return !managed;
    });
    const std::lock_guard lock(mutex_);
    unmanaged_ = std::move(unmanaged);
    return among;
}

std::vector<NetworkdService> ProcLinkLocalAddressService::networkdServices(const std::vector<std::string>& among) {
    return keptByNetworkd(among);
}

std::vector<std::string> ProcLinkLocalAddressService::interfacesToRepair() const {
    std::vector<std::string> reported;
    std::vector<std::string> unmanaged;
    {
        const std::lock_guard lock(mutex_);
        reported = reported_;
        unmanaged = unmanaged_;
    }
    // Only a link the last answer found no network manager keeping is touched: NetworkManager is
    // not asked here, as its question may wait (the caller asks it through `managedServices` first).
    std::erase_if(reported, [&unmanaged](const std::string& name) {
        return std::find(unmanaged.begin(), unmanaged.end(), name) == unmanaged.end();
    });
    // Read again: the links may have changed since the row was shown, and a link networkd took
    // over meanwhile is its own (both are read from the kernel and from files, at once).
    auto still = lacking(std::move(reported));
    const auto networkd = keptByNetworkd(still);
    std::erase_if(still, [&networkd](const std::string& name) {
        return std::any_of(networkd.begin(), networkd.end(),
                           [&name](const NetworkdService& kept) { return kept.service == name; });
    });
    return still;
}

std::string ProcLinkLocalAddressService::repairBatch(const std::vector<std::string>& interfaces) {
    auto lines = AdministratorScript::header();
    const auto sysctl = std::string(AdministratorScript::path(AdministratorScript::Tool::sysctl));
    std::int64_t step = 0;
    for (const auto& interface : interfaces) {
        if (!isPlausibleInterfaceName(interface)) {
            continue;
        }
        // The slash form of the key keeps dots in an interface name ("eth0.100") apart from the
        // key's own separators.
        const auto key = "net/ipv6/conf/" + interface + "/";
        const auto set = [&](const std::string& name, int value) {
            return sysctl + " -q -w " + AdministratorScript::quoted(key + name + "=" + std::to_string(value));
        };
        lines.push_back("step L" + std::to_string(++step));
        // Each setting makes the kernel add the link-local address at once as it changes: address
        // generation turned back on, and IPv6 turned on where it was off. Neither touches the link's
        // other addresses; turning IPv6 off on the way would drop every one of them, those set by
        // hand too. An interface gone meanwhile fails these lines; the others are still turned on,
        // and the batch then ends as done only in part, so the repair is not reported as made.
        lines.push_back(set("addr_gen_mode", 0) + " || { echo 'address generation stays off'; PARTLY=1; }");
        lines.push_back(set("disable_ipv6", 0) + " || { echo 'IPv6 stays off'; PARTLY=1; }");
    }
    lines.push_back("if /bin/test \"$PARTLY\" = 1; then echo 'OVFAIL:partly'; exit 0; fi");
    lines.push_back(AdministratorScript::doneLine());
    return AdministratorScript::joined(lines);
}

asio::awaitable<void> ProcLinkLocalAddressService::repair(const PrivilegedPrompt& prompt) {
    const auto interfaces = interfacesToRepair();
    if (interfaces.empty()) {
        co_return;
    }
    const auto batch = repairBatch(interfaces);
    std::optional<DisplayAccountChangeFailure> failure;
    std::optional<PrivilegeRefusal> refusal;
    try {
        AdministratorBatchRunner::Script script{batch, batch, std::nullopt};
        co_await runner_->run(std::move(script), prompt);
    } catch (const DisplayAccountChangeError& error) {
        failure = error.failure();
        refusal = error.refusal();
    }
    if (!failure) {
        co_return;
    }
    if (refusal) {
        throw LinkLocalRepairError(*refusal == PrivilegeRefusal::notAuthorized ? LinkLocalRepairFailure::notAuthorized
                                                                               : LinkLocalRepairFailure::noAuthenticationAgent);
    }
    switch (*failure) {
    case DisplayAccountChangeFailure::cancelled:
        throw LinkLocalRepairError(LinkLocalRepairFailure::cancelled);
    case DisplayAccountChangeFailure::damaged:
        throw LinkLocalRepairError(LinkLocalRepairFailure::damaged);
    default:
        throw LinkLocalRepairError(LinkLocalRepairFailure::failed);
    }
}

} // namespace ov::app
