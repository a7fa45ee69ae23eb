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
/// every branch's run.
template <class Each>
void forEachBranch(std::span<const AddressTreeHolder> holders, std::span<std::size_t> members, std::size_t level,
                   Each&& each) {
    std::ranges::sort(members, [&](std::size_t one, std::size_t other) {
        return std::tuple(holders[one].source.branch(level), holders[one].order) <
               std::tuple(holders[other].source.branch(level), holders[other].order);
    });
    for (std::size_t start = 0; start < members.size();) {
        const auto branch = holders[members[start]].source.branch(level);
        std::size_t end = start + 1;
        while (end < members.size() && holders[members[end]].source.branch(level) == branch) {
            ++end;
        }
        each(branch, Group{members.subspan(start, end - start), holders[members[start]].order});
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
                            std::size_t level) {
    const std::size_t deepest = holders[members.front()].source.levels();
    for (; level < deepest; ++level) {
        std::optional<Group> chosen;
        forEachBranch(holders, members, level, [&](const ConnectionSource&, const Group& group) {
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
        forEachBranch(holders, parent, level, [&](const ConnectionSource& branch, const Group& group) {
            if (branch == own) {
                mine = group.members;
            } else if (!busiest || busier(group, *busiest)) {
                busiest = group;
            }
        });
        if (busiest && busiest->members.size() > keptPerAddress && mine.size() + 1 < busiest->members.size()) {
            return oldestOfBusiest(holders, busiest->members, level + 1);
        }
        parent = mine;
    }
    return std::nullopt;
}

} // namespace ov
