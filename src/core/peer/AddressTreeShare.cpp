#include "core/peer/AddressTreeShare.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace ov {

namespace {

/// The holders of one branch: a run of the sorted scratch list.
struct Group {
    std::span<std::size_t> members;
    std::uint64_t oldest = 0;
};

/// Sorts `members` by their branch at `level`, each branch's oldest first, and calls `each` with
/// every branch's run. Each member's branch is worked out once, in `keys` (a room that is asked
/// on every connection of a flood asks this many times a connection).
template <class Each>
void forEachBranch(std::span<const AddressTreeHolder> holders, std::span<std::size_t> members, std::size_t level,
                   std::vector<AddressTreeShare::Keyed>& keys, Each&& each) {
    keys.clear();
    for (const std::size_t member : members) {
        keys.push_back({holders[member].source.branch(level), holders[member].order, member});
    }
    // Members of one branch (the common case at the wider levels) need sorting by age alone.
    const bool oneBranch = std::ranges::all_of(
        keys, [&](const AddressTreeShare::Keyed& key) { return key.branch == keys.front().branch; });
    if (oneBranch) {
        std::ranges::sort(keys, {}, &AddressTreeShare::Keyed::order);
    } else {
        std::ranges::sort(keys, [](const AddressTreeShare::Keyed& one, const AddressTreeShare::Keyed& other) {
            return std::tie(one.branch, one.order) < std::tie(other.branch, other.order);
        });
    }
    for (std::size_t index = 0; index < keys.size(); ++index) {
        members[index] = keys[index].member;
    }
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = start + 1;
        while (end < keys.size() && keys[end].branch == keys[start].branch) {
            ++end;
        }
        each(keys[start].branch, Group{members.subspan(start, end - start), keys[start].order});
        start = end;
    }
}

/// Whether `one` is the busier branch, the one holding the oldest holder of equal ones.
bool busier(const Group& one, const Group& other) {
    return one.members.size() != other.members.size() ? one.members.size() > other.members.size()
                                                      : one.oldest < other.oldest;
}

/// The oldest holder of the busiest address of the branch `members` hold at `level - 1`.
std::size_t oldestOfBusiest(std::span<const AddressTreeHolder> holders, std::span<std::size_t> members,
                            std::size_t level, std::vector<AddressTreeShare::Keyed>& keys) {
    const std::size_t deepest = holders[members.front()].source.levels();
    for (; level < deepest; ++level) {
        std::optional<Group> chosen;
        forEachBranch(holders, members, level, keys, [&](const ConnectionSource&, const Group& group) {
            if (!chosen || busier(group, *chosen)) {
                chosen = group;
            }
        });
        members = chosen->members;
    }
    // Sorted by order within the last branch.
    return members.front();
}

} // namespace

std::optional<std::size_t> AddressTreeShare::displacedBy(std::span<const AddressTreeHolder> holders,
                                                         const ConnectionSource& newcomer, std::size_t keptPerAddress) {
    scratch_.resize(holders.size());
    std::iota(scratch_.begin(), scratch_.end(), std::size_t{0});
    std::span<std::size_t> parent{scratch_};
    for (std::size_t level = 0; level < newcomer.levels() && !parent.empty(); ++level) {
        const auto own = newcomer.branch(level);
        std::span<std::size_t> mine;
        std::optional<Group> busiest;
        forEachBranch(holders, parent, level, keys_, [&](const ConnectionSource& branch, const Group& group) {
            if (branch == own) {
                mine = group.members;
            } else if (!busiest || busier(group, *busiest)) {
                busiest = group;
            }
        });
        if (busiest && busiest->members.size() > keptPerAddress && mine.size() + 1 < busiest->members.size()) {
            return oldestOfBusiest(holders, busiest->members, level + 1, keys_);
        }
        parent = mine;
    }
    return std::nullopt;
}

} // namespace ov
