/*
 * Decides whether a datagram's sender sits on one of this machine's links. Checks on the sender
 * address alone come first, so a sender they refuse costs neither the lock nor a read of the
 * interfaces. What is left is asked of a cached map from interface index to IPv4 subnets, which is
 * refreshed and queried under one lock.
 */
#include "platform/network/WakeCallSources.h"

#include "platform/network/WakeAddressReader.h"

#include <netinet/in.h>

#include <cstring>
#include <ctime>
#include <set>

namespace ov {

namespace {

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

} // namespace

WakeCallSources::WakeCallSources(std::function<Links()> read, std::function<std::uint64_t()> uptime)
    : read_(std::move(read)), uptime_(uptime ? std::move(uptime) : monotonicNanoseconds), cache_(Cache{}) {}

bool WakeCallSources::isOnLink(std::span<const std::uint8_t> address,
                               const std::vector<InterfaceAddresses::Subnet>& subnets) {
    if (address.size() != 4) {
        return false;
    }
    for (const auto& subnet : subnets) {
        bool anyBit = false;
        bool agrees = true;
        for (std::size_t i = 0; i < 4; ++i) {
            anyBit = anyBit || subnet.netmask[i] != 0;
            agrees = agrees && ((address[i] ^ subnet.address[i]) & subnet.netmask[i]) == 0;
        }
        // An all-zero netmask masks every difference away and would match any sender, so at least
        // one set bit is required.
        if (anyBit && agrees) {
            return true;
        }
    }
    return false;
}

WakeCallSources::Links WakeCallSources::lanLinks() {
    std::set<std::uint32_t> indexes;
    for (const auto& interface : WakeAddressReader().interfaces()) {
        indexes.insert(interface.index);
    }
    Links links;
    for (auto& [index, addresses] : InterfaceAddresses::read(indexes)) {
        links[index] = std::move(addresses.ipv4);
    }
    return links;
}

bool WakeCallSources::withLinks(const std::function<bool(const Links&)>& ask) {
    return cache_.withLock([&](Cache& cache) {
        const auto now = uptime_();
        // The empty check covers the first call, when an uptime below 3 seconds would make readAt
        // 0 look fresh. Reading under the lock makes concurrent callers wait for one read instead
        // of each starting their own.
        if (!cache.links || now - cache.readAt >= cacheNanoseconds) {
            cache.links = read_();
            cache.readAt = now;
        }
        return ask(*cache.links);
    });
}

bool WakeCallSources::accepts(const sockaddr_storage& sender, std::optional<std::uint32_t> arrival) {
    if (sender.ss_family == AF_INET6) {
        sockaddr_in6 address{};
        std::memcpy(&address, &sender, sizeof address);
        const auto* bytes = address.sin6_addr.s6_addr;
        // The prefix is 10 bits long, so only the top two bits of the second byte count: 0xbf &
        // 0xc0 is 0x80 and passes, 0xc0 does not.
        if (bytes[0] != 0xfe || (bytes[1] & 0xc0) != 0x80) {
            return false;
        }
        if (arrival && *arrival != address.sin6_scope_id) {
            return false;
        }
        const auto scope = address.sin6_scope_id;
        return withLinks([scope](const Links& links) { return links.contains(scope); });
    }
    if (sender.ss_family == AF_INET) {
        if (!arrival) {
            return false;
        }
        sockaddr_in address{};
        std::memcpy(&address, &sender, sizeof address);
        std::array<std::uint8_t, 4> bytes{};
        // The address is in network order in memory, so the copy yields its bytes in written
        // order, as isOnLink compares them.
        std::memcpy(bytes.data(), &address.sin_addr.s_addr, 4);
        const auto index = *arrival;
        return withLinks([&bytes, index](const Links& links) {
            const auto found = links.find(index);
            return found != links.end() && isOnLink(bytes, found->second);
        });
    }
    return false;
}

} // namespace ov
