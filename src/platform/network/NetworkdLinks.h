#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Whether systemd-networkd manages a link, from the state file it keeps for each link under
/// /run/systemd/netif/links (named by the link's index), and the configuration file it manages the
/// link by. Reading a file never waits on networkd.
///
/// Promises: a link is networkd's when its state file is there and its state is neither
/// "unmanaged" nor "linger" (a link that has gone); the configuration is its "NETWORK_FILE", empty
/// when it names none or names no plain absolute path. A file larger than `fileLimit` or holding a
/// NUL byte says nothing. Safe to call from any thread; nothing is logged.
namespace NetworkdLinks {

inline constexpr std::size_t fileLimit = 64 * 1024;

/// The configuration file of a link networkd manages ("" when it names none); none when it does not
/// manage the link.
std::optional<std::string> managing(std::string_view stateFile);
std::optional<std::string> managing(std::uint32_t index,
                                    const std::filesystem::path& folder = "/run/systemd/netif/links");

} // namespace NetworkdLinks

} // namespace ov
