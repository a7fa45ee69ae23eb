/*
 * Keeps the counts along the address tree current as holders come and go, so that a choice reads
 * only the heads of ordered sets. `add` finds or makes the address's path from the root, `remove`
 * finds the address through `holders_`, and both have `update` walk from there up to the root.
 * `displacedBy` walks down from the root and changes nothing: the holder it names stays counted
 * until `remove` is called for it.
 */
#include "core/peer/AddressTreeCounts.h"

#include <tuple>

namespace ov {

bool AddressTreeCounts::BusierFirst::operator()(const Node* one, const Node* other) const noexcept {
    if (one->count != other->count) {
        return one->count > other->count;
    }
    return std::tie(one->oldest, *one->source) < std::tie(other->oldest, *other->source);
}

bool AddressTreeCounts::OlderFirst::operator()(const Node* one, const Node* other) const noexcept {
    return std::tie(one->oldest, *one->source) < std::tie(other->oldest, *other->source);
}

// The pool is declared before the containers that draw on it, so it is built first and destroyed
// last.
AddressTreeCounts::AddressTreeCounts() : root_(&pool_), nodes_(&pool_), holders_(&pool_) {}

AddressTreeCounts::Node& AddressTreeCounts::nodeOf(const ConnectionSource& source) {
    Node* parent = &root_;
    for (std::size_t level = 0; level < source.levels(); ++level) {
        const auto branch = source.branch(level);
        auto [found, made] = nodes_.try_emplace(BranchKey(branch), &pool_);
        // A new node has a count of 0 and is in none of its parent's sets yet; `update` puts it
        // there once it holds something.
        if (made) {
            found->second.source = branch;
            found->second.parent = parent;
        }
        parent = &found->second;
    }
    return *parent;
}

template <class Change>
void AddressTreeCounts::update(Node& address, Change&& change) {
    for (Node* node = &address; node != nullptr;) {
        // Read first, since the node may be erased below.
        Node* const parent = node->parent;
        // Out of its parent's order while its count and oldest change; the set nodes are kept
        // for its return.
        std::pmr::set<Node*, BusierFirst>::node_type busiest;
        std::pmr::set<Node*, OlderFirst>::node_type oldestFirst;
        // A count of 0 means a node just made, which is in no set, so both handles stay empty and
        // it is inserted afresh below.
        if (parent != nullptr && node->count > 0) {
            busiest = parent->busiest.extract(node);
            oldestFirst = parent->oldestFirst.extract(node);
        }
        change(*node);
        if (parent == nullptr) {
            return;
        }
        if (node->count == 0) {
            nodes_.erase(BranchKey(*node->source));
        } else {
            // The walk goes upwards, so the children are already in their new order here. If a
            // branch's children have oldest orders 4 and 9 and the holder of 4 leaves, the
            // branch's own becomes 9.
            node->oldest = node == &address ? node->holders.begin()->first : (*node->oldestFirst.begin())->oldest;
            if (busiest) {
                parent->busiest.insert(std::move(busiest));
                parent->oldestFirst.insert(std::move(oldestFirst));
            } else {
                parent->busiest.insert(node);
                parent->oldestFirst.insert(node);
            }
        }
        node = parent;
    }
}

void AddressTreeCounts::add(HolderId id, const ConnectionSource& source, std::uint64_t order) {
    const auto [held, added] = holders_.try_emplace(id);
    if (!added) {
        return;
    }
    Node& address = nodeOf(source);
    held->second = Holder{&address, order};
    update(address, [&](Node& node) {
        ++node.count;
        if (&node == &address) {
            node.holders.emplace(order, id);
        }
    });
}

void AddressTreeCounts::remove(HolderId id) {
    const auto held = holders_.find(id);
    if (held == holders_.end()) {
        return;
    }
    // Copied because the erase destroys the original, while the change below still needs the
    // address and the order.
    const Holder holder = held->second;
    holders_.erase(held);
    update(*holder.address, [&](Node& node) {
        --node.count;
        if (&node == holder.address) {
            node.holders.erase({holder.order, id});
        }
    });
}

void AddressTreeCounts::clear() {
    holders_.clear();
    // The root is a member and outlives `nodes_`, so its pointers to the nodes and its count are
    // reset by hand.
    root_.busiest.clear();
    root_.oldestFirst.clear();
    root_.count = 0;
    nodes_.clear();
}

std::size_t AddressTreeCounts::countOf(const ConnectionSource& branch) const {
    const auto found = nodes_.find(BranchKey(branch));
    return found == nodes_.end() ? 0 : found->second.count;
}

std::optional<AddressTreeCounts::HolderId> AddressTreeCounts::displacedBy(const ConnectionSource& newcomer,
                                                                          std::size_t keptPerAddress) const {
    const Node* parent = &root_;
    for (std::size_t level = 0; level < newcomer.levels(); ++level) {
        const auto found = nodes_.find(BranchKey(newcomer.branch(level)));
        const Node* own = found == nodes_.end() ? nullptr : &found->second;
        const std::size_t mine = own == nullptr ? 0 : own->count;
        auto busiest = parent->busiest.begin();
        if (busiest != parent->busiest.end() && *busiest == own) {
            ++busiest;
        }
        // With 2 holders of its own against 4, the newcomer takes one (3 < 4) and both end at 3;
        // against 3 it takes none (3 < 3 fails).
        if (busiest != parent->busiest.end() && (*busiest)->count > keptPerAddress && mine + 1 < (*busiest)->count) {
            const Node* node = *busiest;
            // Down to the address, the one level whose holders it holds itself.
            while (node->holders.empty()) {
                node = *node->busiest.begin();
            }
            return node->holders.begin()->second;
        }
        // Nothing is held under the newcomer's branch, so no deeper level has a branch to compare
        // with.
        if (own == nullptr) {
            return std::nullopt;
        }
        parent = own;
    }
    return std::nullopt;
}

} // namespace ov
