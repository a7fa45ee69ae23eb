/*
 * Answers group questions about an account from the system's user and group databases.
 * `isAdministrator` tries the root user id first, then fetches the account's group ids and
 * compares them with those of the administrators' groups. Nothing is cached, so each call sees the
 * databases as they are then.
 */
#include "platform/commands/AccountGroups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace ov {
namespace account_groups {
namespace {

constexpr int firstRoom = 64;
constexpr int largestRoom = 4096;
constexpr std::size_t lookupBuffer = 16384;

} // namespace
} // namespace account_groups

std::optional<std::vector<std::int32_t>> AccountGroups::groups(const std::string& name, std::uint32_t primaryGroup) {
    for (int room = account_groups::firstRoom; room <= account_groups::largestRoom; room *= 2) {
        std::vector<gid_t> found(static_cast<std::size_t>(room));
        int count = room;
        // `count` goes in as the room and comes out as the number of groups. A negative result
        // means the room was too small, so the loop doubles it: 64, 128 and so on up to 4,096.
        if (::getgrouplist(name.c_str(), static_cast<gid_t>(primaryGroup), found.data(), &count) >= 0) {
            const auto kept = static_cast<std::size_t>(std::clamp(count, 0, room));
            return std::vector<std::int32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept));
        }
    }
    return std::nullopt;
}

std::vector<std::int32_t> AccountGroups::administratorGroups() {
    std::vector<std::int32_t> ids;
    for (const char* name : {"sudo", "wheel", "admin"}) {
        group entry{};
        group* found = nullptr;
        std::vector<char> buffer(account_groups::lookupBuffer);
        // A name without a group also returns 0 but leaves `found` null, so both are checked.
        if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            ids.push_back(static_cast<std::int32_t>(found->gr_gid));
        }
    }
    return ids;
}

bool AccountGroups::includesAdministrators(const std::vector<std::int32_t>& groups) {
    const auto administrators = administratorGroups();
    return std::ranges::any_of(groups, [&](std::int32_t id) { return std::ranges::find(administrators, id) != administrators.end(); });
}

std::optional<bool> AccountGroups::isAdministrator(const std::string& name, std::uint32_t primaryGroup) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(account_groups::lookupBuffer);
    // User id 0 decides without looking at groups. A failed lookup is not an answer and falls
    // through to the group list.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_uid == 0) {
        return true;
    }
    const auto list = groups(name, primaryGroup);
    if (!list) {
        return std::nullopt;
    }
    return includesAdministrators(*list);
}

} // namespace ov
