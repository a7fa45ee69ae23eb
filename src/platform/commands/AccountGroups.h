#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Which groups an account belongs to, and whether it administers this machine. Here an
/// administrator is a member of a group that the desktop's administrator prompt accepts ("sudo",
/// "wheel" or "admin", whichever exist), or root.
struct AccountGroups {
    /// Every group of the account, from the system's group list; none when it cannot be read or
    /// the account has more than 4,096 groups.
    static std::optional<std::vector<std::int32_t>> groups(const std::string& name, std::uint32_t primaryGroup);
    /// None when the groups cannot be read.
    static std::optional<bool> isAdministrator(const std::string& name, std::uint32_t primaryGroup);
    /// Whether one of the groups is an administrators' group of this machine (`administratorGroups`).
    static bool includesAdministrators(const std::vector<std::int32_t>& groups);
    /// The ids of the administrators' groups that exist here.
    static std::vector<std::int32_t> administratorGroups();
};

} // namespace ov
