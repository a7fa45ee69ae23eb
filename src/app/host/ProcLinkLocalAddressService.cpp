#include "app/host/ProcLinkLocalAddressService.h"

#include "platform/commands/AdministratorScript.h"

#include <algorithm>
#include <fstream>
#include <system_error>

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
                                                         std::filesystem::path configurationFolder)
    : runner_(std::move(runner)), folder_(std::move(configurationFolder)) {}

bool ProcLinkLocalAddressService::isPlausibleInterfaceName(std::string_view name) {
    if (name.empty() || name.size() > 15 || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '@';
    });
}

bool ProcLinkLocalAddressService::isOff(const std::string& interface) const {
    if (!isPlausibleInterfaceName(interface)) {
        return false;
    }
    const auto folder = folder_ / interface;
    return readNumber(folder / "disable_ipv6").value_or(0) != 0 || readNumber(folder / "addr_gen_mode").value_or(0) == 1;
}

std::vector<std::string> ProcLinkLocalAddressService::servicesWithIPv6Off(std::vector<std::string> among) {
    std::vector<std::string> off;
    for (auto& interface : among) {
        if (isOff(interface)) {
            off.push_back(std::move(interface));
        }
    }
    std::sort(off.begin(), off.end());
    off.erase(std::unique(off.begin(), off.end()), off.end());
    return off;
}

std::vector<std::string> ProcLinkLocalAddressService::interfacesWithIPv6Off() const {
    std::vector<std::string> off;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const auto name = entry.path().filename().string();
        if (name != "all" && name != "default" && name != "lo" && isOff(name)) {
            off.push_back(name);
        }
    }
    std::sort(off.begin(), off.end());
    return off;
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
        // An interface gone meanwhile fails these lines; the others are still turned on.
        lines.push_back(set("addr_gen_mode", 0) + " || echo 'address generation stays off'");
        lines.push_back(set("disable_ipv6", 1) + " || echo 'IPv6 stays as it was'");
        lines.push_back(set("disable_ipv6", 0) + " || echo 'IPv6 stays off'");
    }
    lines.push_back(AdministratorScript::doneLine());
    return AdministratorScript::joined(lines);
}

asio::awaitable<void> ProcLinkLocalAddressService::repair(const PrivilegedPrompt& prompt) {
    const auto interfaces = interfacesWithIPv6Off();
    if (interfaces.empty()) {
        co_return;
    }
    const auto batch = repairBatch(interfaces);
    std::optional<DisplayAccountChangeFailure> failure;
    try {
        AdministratorBatchRunner::Script script{batch, batch, std::nullopt};
        co_await runner_->run(std::move(script), prompt);
    } catch (const DisplayAccountChangeError& error) {
        failure = error.failure();
    }
    if (!failure) {
        co_return;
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
