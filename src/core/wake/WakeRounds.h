#pragma once

#include "core/time/TimeSpan.h"
#include "core/wake/WakeDatagram.h"
#include "core/wake/WakeTarget.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// When the rounds of a wake go out and what one round sends, for any number of computers at once.
struct WakeRounds {
    static constexpr TimeSpan window = TimeSpan::seconds(std::int64_t{60});
    /// 0 s, 2 s, then every 5 s through 60 s: 14 rounds, the last at the end of the window.
    static const std::array<TimeSpan, 14> offsets;

    using CallBytes = std::function<std::optional<std::vector<std::uint8_t>>(const WakeTarget&)>;

    /// One round: broadcasts of every magic packet, then the wake calls (without duplicates), then
    /// unicast copies of each target's packets and call to its hosts.
    ///
    /// Host addresses were stated by the computer, so a unicast copy goes only to a host that lies
    /// inside one of `ownSubnets` (the subnets of this display's own interfaces) or is an IPv6
    /// link-local address; other hosts get nothing, so no computer can aim this display's datagrams
    /// at an address beyond its own networks.
    static std::vector<WakeDatagram> datagrams(std::span<const WakeTarget> targets, const CallBytes& call,
                                               std::span<const WakeSubnet> ownSubnets);

    /// Whether a unicast copy may go to `host`.
    static bool reachesHost(const PeerIPAddress& host, std::span<const WakeSubnet> ownSubnets);
};

} // namespace ov
