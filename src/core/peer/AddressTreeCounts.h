#pragma once

#include "core/peer/ConnectionSource.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace ov {

/// The holders of a room shared along the address tree, counted branch by branch as they come and
/// go, so that the fair-share choice of a full room (whose room a newcomer takes) costs the same
/// however many holders there are. The rule:
///
/// Starting at the widest level of the address tree, the newcomer's own branch is compared with the
/// busiest other branch under the same parent; at the first level where the newcomer's branch
/// holds less (by more than the one holder that would move: branches one apart would only swap),
/// room is taken from that busiest branch, from its busiest branch below, down to its busiest
/// address, whose oldest holder goes. When the newcomer's branch holds as much at every level, down
/// to its own address, it is at its fair share and nothing is taken. The busier of two branches
/// holding as many is the one holding the oldest holder (then the one that sorts first).
///
/// So a host on one address leaves every other address of its network its share, and a host on
/// many addresses of one branch holds that branch's share, however many addresses it takes.
///
/// The floor: every address keeps what one computer needs. A branch that holds no more than
/// `keptPerAddress` is never taken from; an address is cut below it only when the branch the
/// choice was made at holds more (many addresses of one crowding network).
///
/// Each branch keeps its count, its oldest holder, and its children ordered busiest first, so a
/// holder coming or going costs a few ordered-set steps at each level (logarithmic in the number
/// of siblings), and a choice one look-up and one step a level. The choice is the one
/// `AddressTreeShare` makes reading every holder of a small room. Its nodes come from a pool of its
/// own that keeps what holders that left gave back, so a room that is as full as it was before
/// allocates nothing. Not thread-safe; not copyable (its branches point at each other).
class AddressTreeCounts {
public:
    /// Names a holder to its room: any value, unique among the holders counted at once.
    using HolderId = std::uint64_t;

    AddressTreeCounts();
    AddressTreeCounts(const AddressTreeCounts&) = delete;
    AddressTreeCounts& operator=(const AddressTreeCounts&) = delete;

    /// Counts holder `id` from `source` (an address), come in at `order` (smaller: held longer).
    /// An `id` already counted is left as it is.
    void add(HolderId id, const ConnectionSource& source, std::uint64_t order);
    /// Stops counting holder `id`; nothing when it is not counted.
    void remove(HolderId id);
    /// Forgets every holder; the pool keeps their memory for the next.
    void clear();

    /// The holder that gives way to a newcomer from `newcomer` (an address); none when the newcomer
    /// is at its fair share (or nothing is held).
    std::optional<HolderId> displacedBy(const ConnectionSource& newcomer, std::size_t keptPerAddress = 1) const;

    /// How many holders are counted, in all and in `branch` (an address or a branch).
    std::size_t size() const noexcept { return root_.count; }
    std::size_t countOf(const ConnectionSource& branch) const;

private:
    struct Node;
    /// Busiest first: more holders, then the older oldest holder, then the branch that sorts first.
    struct BusierFirst {
        bool operator()(const Node* one, const Node* other) const noexcept;
    };
    /// The branch holding the oldest holder first.
    struct OlderFirst {
        bool operator()(const Node* one, const Node* other) const noexcept;
    };
    /// One branch or address with holders. Its place in its parent's sets is by its count and
    /// oldest, so these change only while it is out of them.
    struct Node {
        explicit Node(std::pmr::memory_resource* pool) : busiest(pool), oldestFirst(pool), holders(pool) {}
        std::optional<ConnectionSource> source; // none: the root
        Node* parent = nullptr;
        std::size_t count = 0;
        std::uint64_t oldest = 0;
        std::pmr::set<Node*, BusierFirst> busiest;
        std::pmr::set<Node*, OlderFirst> oldestFirst;
        /// An address's own holders, oldest first.
        std::pmr::set<std::pair<std::uint64_t, HolderId>> holders;
    };
    struct Holder {
        Node* address = nullptr;
        std::uint64_t order = 0;
    };
    /// A branch with its hash, worked out once a look-up: the table's buckets are walked by it.
    struct BranchKey {
        ConnectionSource source;
        std::size_t hash = 0;
        explicit BranchKey(const ConnectionSource& branch) noexcept
            : source(branch), hash(std::hash<ConnectionSource>{}(branch)) {}
        bool operator==(const BranchKey& other) const noexcept { return hash == other.hash && source == other.source; }
    };
    struct BranchHash {
        std::size_t operator()(const BranchKey& key) const noexcept { return key.hash; }
    };

    /// The node of `source`, made (with its parents) when it holds nothing yet.
    Node& nodeOf(const ConnectionSource& source);
    /// Applies `change` to `node` and each of its parents, widest last, keeping each in its
    /// parent's order; a branch left with nothing is forgotten.
    template <class Change>
    void update(Node& address, Change&& change);

    std::pmr::unsynchronized_pool_resource pool_;
    Node root_;
    std::pmr::unordered_map<BranchKey, Node, BranchHash> nodes_;
    std::pmr::unordered_map<HolderId, Holder> holders_;
};

} // namespace ov
