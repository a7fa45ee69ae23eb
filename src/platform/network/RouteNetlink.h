#pragma once

#include "platform/network/RouteNetlinkMessages.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov::netlink {

/// One complete dump of a kernel table over a routing socket of its own: `RTM_GETLINK`,
/// `RTM_GETADDR`, `RTM_GETROUTE` or `RTM_GETNEIGH`, of one address family (AF_UNSPEC for all).
///
/// Promises: the reply bytes of every part of the dump, none when the socket cannot be opened, the
/// kernel answers with an error or the reply passes `maximumReplyBytes`. A dump the kernel marks
/// as interrupted (the table changed under it, an interface vanished mid-read) is taken again,
/// at most three times in all; the last one is kept as it came.
std::optional<std::vector<std::uint8_t>> dump(std::uint16_t request, std::uint8_t family);

/// A 10,000-route table takes about a megabyte; this leaves room for far larger ones.
inline constexpr std::size_t maximumReplyBytes = 32u << 20;

std::vector<KernelLink> readLinks();
std::vector<KernelAddress> readAddresses();
std::vector<KernelRoute> readRoutes(std::uint8_t family);
std::vector<KernelNeighbour> readNeighbours(std::uint8_t family);

} // namespace ov::netlink
