#pragma once

#include "core/concurrency/LockedValue.h"
#include "platform/network/InterfaceAddresses.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// Which senders' wake calls are heard: only those on one of this machine's local links.
///
/// - IPv6: a link-local sender (fe80::/10) whose scope is one of the links, and, when the system
///   said on which interface the datagram arrived, that same interface. Global and unique-local
///   senders are never heard: they may be anywhere.
/// - IPv4: a sender inside a subnet of the interface the datagram arrived on; an arrival the
///   system did not report is refused.
///
/// Promises: the local links are read at most once every 3 seconds, however many calls come;
/// callable from any thread.
class WakeCallSources {
public:
    using Links = std::map<std::uint32_t, std::vector<InterfaceAddresses::Subnet>>;
    static constexpr std::uint64_t cacheNanoseconds = 3'000'000'000;

    /// `read` gives the links by interface index; `uptime` the uptime clock in nanoseconds.
    explicit WakeCallSources(std::function<Links()> read = lanLinks, std::function<std::uint64_t()> uptime = {});

    bool accepts(const sockaddr_storage& sender, std::optional<std::uint32_t> arrival);

    /// The address is 4 bytes long and agrees with a subnet on every bit of its (non-zero) netmask.
    static bool isOnLink(std::span<const std::uint8_t> address, const std::vector<InterfaceAddresses::Subnet>& subnets);
    /// The wake-able interfaces of this machine with their IPv4 subnets; an interface without an
    /// IPv4 address is there with none, so link-local IPv6 senders on it are heard.
    static Links lanLinks();

private:
    /// Asks about the links read less than 3 seconds ago, reading them first when they are older.
    bool withLinks(const std::function<bool(const Links&)>& ask);

    struct Cache {
        std::optional<Links> links;
        std::uint64_t readAt = 0;
    };
    std::function<Links()> read_;
    std::function<std::uint64_t()> uptime_;
    LockedValue<Cache> cache_;
};

} // namespace ov
