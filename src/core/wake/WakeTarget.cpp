#include "core/wake/WakeTarget.h"

#include "core/common/HashCombine.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ov {
namespace {

using Kind = StoredFormError::Kind;

const nlohmann::json& required(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        throw StoredFormError(Kind::keyNotFound, std::string("a wake target has no \"") + key + "\"");
    }
    return *found;
}

const nlohmann::json* optionalKey(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

const nlohmann::json& list(const nlohmann::json& json, const char* key) {
    if (!json.is_array()) {
        throw StoredFormError(Kind::typeMismatch, std::string("the value of \"") + key + "\" is not a list");
    }
    return json;
}

bool usable(const HardwareAddress& address) { return !address.isGroup() && !address.isHidden(); }

} // namespace

WakeTarget WakeTarget::make(InstallationID peer, std::vector<HardwareAddress> addresses,
                            std::optional<std::uint16_t> wakePort, WallClockDate keptAt,
                            const std::optional<WakeNetwork>& network, std::optional<std::vector<PeerIPAddress>> hosts) {
    WakeTarget target{peer, std::move(addresses), wakePort, keptAt, std::nullopt, std::nullopt, std::move(hosts)};
    if (network) {
        target.routers = network->routers();
        target.subnets = network->subnets();
    }
    return target;
}

std::optional<WakeNetwork> WakeTarget::network() const {
    if (!routers && !subnets) {
        return std::nullopt;
    }
    return WakeNetwork(routers.value_or(std::set<HardwareAddress>{}), subnets.value_or(std::set<WakeSubnet>{}));
}

nlohmann::json WakeTarget::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["display"] = peer;
    auto addressList = nlohmann::json::array();
    for (const auto& address : addresses) {
        addressList.push_back(address.toJson());
    }
    json["addresses"] = std::move(addressList);
    if (wakePort) {
        json["wakePort"] = *wakePort;
    }
    json["askedAt"] = keptAt;
    if (routers) {
        auto routerList = nlohmann::json::array();
        for (const auto& router : *routers) {
            routerList.push_back(router.toJson());
        }
        json["routers"] = std::move(routerList);
    }
    if (subnets) {
        auto subnetList = nlohmann::json::array();
        for (const auto& subnet : *subnets) {
            subnetList.push_back(subnet.toJson());
        }
        json["subnets"] = std::move(subnetList);
    }
    if (hosts) {
        auto hostList = nlohmann::json::array();
        for (const auto& host : *hosts) {
            hostList.push_back(host.toJson());
        }
        json["hosts"] = std::move(hostList);
    }
    return json;
}

WakeTarget WakeTarget::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw StoredFormError(Kind::typeMismatch, "a wake target is not a keyed record");
    }
    WakeTarget target;
    try {
        target.peer = required(json, "display").get<InstallationID>();
        target.keptAt = required(json, "askedAt").get<WallClockDate>();
    } catch (const nlohmann::json::type_error& error) {
        throw StoredFormError(Kind::typeMismatch, error.what());
    } catch (const nlohmann::json::exception& error) {
        throw StoredFormError(Kind::dataCorrupted, error.what());
    }
    for (const auto& address : list(required(json, "addresses"), "addresses")) {
        target.addresses.push_back(HardwareAddress::fromJson(address));
    }
    if (const auto* port = optionalKey(json, "wakePort")) {
        if (!port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) {
            throw StoredFormError(port->is_number() ? Kind::dataCorrupted : Kind::typeMismatch,
                                  "the value of \"wakePort\" is not a port");
        }
        target.wakePort = static_cast<std::uint16_t>(port->get<std::uint64_t>());
    }
    if (const auto* routers = optionalKey(json, "routers")) {
        target.routers.emplace();
        for (const auto& router : list(*routers, "routers")) {
            target.routers->insert(HardwareAddress::fromJson(router));
        }
    }
    if (const auto* subnets = optionalKey(json, "subnets")) {
        target.subnets.emplace();
        for (const auto& subnet : list(*subnets, "subnets")) {
            target.subnets->insert(WakeSubnet::fromJson(subnet));
        }
    }
    if (const auto* hosts = optionalKey(json, "hosts")) {
        target.hosts.emplace();
        for (const auto& host : list(*hosts, "hosts")) {
            target.hosts->push_back(PeerIPAddress::fromJson(host));
        }
    }
    return target;
}

const WakeTarget* WakeTargets::target(const InstallationID& peer) const {
    const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const WakeTarget& t) { return t.peer == peer; });
    return found == targets_.end() ? nullptr : &*found;
}

void WakeTargets::keep(WakeTarget target) {
    remove(target.peer);
    targets_.push_back(std::move(target));
    std::stable_sort(targets_.begin(), targets_.end(),
                     [](const WakeTarget& a, const WakeTarget& b) { return a.keptAt < b.keptAt; });
    if (targets_.size() > maximumCount) {
        targets_.erase(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(targets_.size() - maximumCount));
    }
}

void WakeTargets::remove(const InstallationID& peer) {
    std::erase_if(targets_, [&](const WakeTarget& t) { return t.peer == peer; });
}

void WakeTargets::expire(WallClockDate date, double lifetime) {
    std::erase_if(targets_, [&](const WakeTarget& t) { return date.secondsSince(t.keptAt) >= lifetime; });
}

void WakeTargets::replaceAddresses(const InstallationID& peer, std::vector<HardwareAddress> addresses,
                                   std::optional<std::uint16_t> wakePort) {
    const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const WakeTarget& t) { return t.peer == peer; });
    if (found != targets_.end()) {
        found->addresses = std::move(addresses);
        found->wakePort = wakePort;
    }
}

nlohmann::json WakeTargets::toJson() const {
    auto list = nlohmann::json::array();
    for (const auto& target : targets_) {
        list.push_back(target.toJson());
    }
    return nlohmann::json{{"targets", std::move(list)}};
}

WakeTargets WakeTargets::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw StoredFormError(Kind::typeMismatch, "the wake targets are not a keyed record");
    }
    const auto found = json.find("targets");
    if (found == json.end() || !found->is_array()) {
        throw StoredFormError(found == json.end() ? Kind::keyNotFound : Kind::typeMismatch,
                              "the wake targets have no \"targets\" list");
    }
    std::vector<WakeTarget> targets;
    targets.reserve(found->size());
    for (const auto& target : *found) {
        targets.push_back(WakeTarget::fromJson(target));
    }
    return WakeTargets(std::move(targets));
}

std::optional<ComputerWakeStatement> ComputerWakeStatement::make(const std::vector<HardwareAddress>& addresses,
                                                                 std::optional<std::uint16_t> wakePort,
                                                                 const std::vector<PeerIPAddress>& hosts) {
    if (!wakePort || *wakePort < lowestPort) {
        return std::nullopt;
    }
    ComputerWakeStatement statement;
    statement.wakePort = *wakePort;
    for (const auto& address : addresses) {
        if (usable(address) && statement.addresses.size() < maximumAddresses) {
            statement.addresses.push_back(address);
        }
    }
    if (statement.addresses.empty()) {
        return std::nullopt;
    }
    statement.hosts = filteredHosts(hosts);
    return statement;
}

std::vector<PeerIPAddress> ComputerWakeStatement::filteredHosts(const std::vector<PeerIPAddress>& hosts) {
    std::vector<PeerIPAddress> kept;
    for (const auto& host : hosts) {
        if (kept.size() == maximumHosts) {
            break;
        }
        const auto octets = host.octets();
        bool keeps = false;
        if (octets.size() == 16) {
            keeps = host.isLinkLocal();
        } else if (octets.size() == 4) {
            const auto first = octets[0];
            const bool linkLocalV4 = first == 169 && octets[1] == 254;
            keeps = first != 0 && first != 127 && first < 224 && !linkLocalV4;
        }
        if (keeps && std::find(kept.begin(), kept.end(), host) == kept.end()) {
            kept.push_back(host);
        }
    }
    return kept;
}

std::vector<HardwareAddress> ComputerWakeStatement::merged(const std::vector<HardwareAddress>& observed,
                                                           const std::vector<HardwareAddress>& stated) {
    std::vector<HardwareAddress> result;
    for (const auto* source : {&observed, &stated}) {
        for (const auto& address : *source) {
            if (result.size() == maximumAddresses) {
                return result;
            }
            if (usable(address) && std::find(result.begin(), result.end(), address) == result.end()) {
                result.push_back(address);
            }
        }
    }
    return result;
}

} // namespace ov

std::size_t std::hash<ov::WakeTarget>::operator()(const ov::WakeTarget& target) const noexcept {
    std::size_t seed = ov::hashValues(target.peer);
    ov::hashRange(seed, target.addresses);
    ov::hashCombine(seed, target.wakePort ? std::hash<std::uint16_t>{}(*target.wakePort) + 1 : 0);
    ov::hashInto(seed, target.keptAt);
    ov::hashCombine(seed, target.routers ? ov::hashOfRange(*target.routers, 1) : 0);
    ov::hashCombine(seed, target.subnets ? ov::hashOfRange(*target.subnets, 1) : 0);
    ov::hashCombine(seed, target.hosts ? ov::hashOfRange(*target.hosts, 1) : 0);
    return seed;
}

std::size_t std::hash<ov::ComputerWakeStatement>::operator()(const ov::ComputerWakeStatement& statement) const noexcept {
    std::size_t seed = ov::hashOfRange(statement.addresses);
    ov::hashInto(seed, statement.wakePort);
    ov::hashRange(seed, statement.hosts);
    return seed;
}
