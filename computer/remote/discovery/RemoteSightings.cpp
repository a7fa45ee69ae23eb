/*
 * Merges the per-interface entries of each service name into one sighting. Entries are grouped by
 * name and ordered by interface, then their addresses are paired with their ports, sorted and
 * stripped of duplicates. The fixed order makes equal input sets give equal results, which lets a
 * caller detect real changes by comparison.
 */
#include "computer/remote/discovery/RemoteSightings.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace ov {

namespace {

bool isIPv4LinkLocal(const IPAddress& address) {
    return address.family() == IPAddress::Family::v4 && address.isLinkLocal();
}

/// Address bytes, then port, then interface name (none counting as the empty name).
bool socketAddressBefore(const RemoteSocketAddress& a, const RemoteSocketAddress& b) {
    static const std::string noName;
    const std::string& aName = a.interface ? a.interface->systemName : noName;
    const std::string& bName = b.interface ? b.interface->systemName : noName;
    return std::tie(a.address.bytes(), a.port, aName) < std::tie(b.address.bytes(), b.port, bName);
}

} // namespace

std::vector<RemoteServiceSighting> RemoteSightings::of(const std::vector<ResolvedRemoteInstance>& instances) {
    // Grouped by name in ascending order, which is also the order of the sightings.
    std::map<std::string, std::vector<const ResolvedRemoteInstance*>> groups;
    for (const auto& instance : instances) {
        // The groups point into `instances`, which stays unchanged for the whole call.
        groups[instance.name].push_back(&instance);
    }
    std::vector<RemoteServiceSighting> sightings;
    for (auto& [name, group] : groups) {
        std::stable_sort(group.begin(), group.end(), [](const auto* a, const auto* b) {
            return a->interface.systemName < b->interface.systemName;
        });
        std::vector<RemoteSocketAddress> addresses;
        const RemoteTextRecord* textRecord = nullptr;
        for (const auto* instance : group) {
            if (!instance->port) {
                continue;
            }
            // Taken from the first entry with a port, even if that entry contributes no address.
            if (textRecord == nullptr) {
                textRecord = &instance->textRecord;
            }
            for (const auto& address : instance->addresses) {
                if (isIPv4LinkLocal(address)) {
                    continue;
                }
                addresses.push_back(RemoteSocketAddress{
                    address, *instance->port,
                    address.isLinkLocal() ? std::optional(instance->interface) : std::nullopt});
            }
        }
        std::sort(addresses.begin(), addresses.end(), socketAddressBefore);
        // std::unique removes only neighbours, hence the sort before it. A routable address found
        // on two interfaces with the same port carries no interface, so both copies are equal and
        // one remains.
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        // Past this check `textRecord` is set, because an address is only added after an entry
        // with a port has supplied the record.
        if (addresses.empty()) {
            continue;
        }
        sightings.push_back(RemoteServiceSighting{name, std::move(addresses), *textRecord});
    }
    return sightings;
}

} // namespace ov
