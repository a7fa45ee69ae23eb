#pragma once

#include "core/common/HashCombine.h"
#include "core/workspace/ShortcutKey.h"
#include "core/workspace/ShortcutModifiers.h"

#include <algorithm>
#include <set>

namespace ov::computer {

/// The keys of one group of window shortcuts, all held with the same modifiers. Two groups clash
/// when the same modifiers would send one key to both.
struct ShortcutKeySet {
    ShortcutModifiers modifiers;
    std::set<ShortcutKey> keys;

    bool clashes(const ShortcutKeySet& other) const {
        if (modifiers.rawValue() != other.modifiers.rawValue()) {
            return false;
        }
        return std::ranges::any_of(keys, [&](ShortcutKey key) { return other.keys.contains(key); });
    }

    friend bool operator==(const ShortcutKeySet&, const ShortcutKeySet&) = default;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::ShortcutKeySet> {
    std::size_t operator()(const ov::computer::ShortcutKeySet& set) const noexcept {
        std::size_t seed = std::hash<ov::ShortcutModifiers>{}(set.modifiers);
        for (const auto key : set.keys) {
            ov::hashCombine(seed, static_cast<std::size_t>(key));
        }
        return seed;
    }
};
