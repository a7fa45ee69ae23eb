#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/common/HashCombine.h"

namespace ov::wire {

/// Where an item lives: a root of the current access state, the names from that root down
/// (empty for the root itself) and the item's identifier. It has no object of its own on the
/// wire: "root", "path" and "item" are written inline into the request.
struct FileAddress {
    std::uint32_t root = 0;
    std::vector<std::string> path;
    std::uint64_t item = 0;

    friend bool operator==(const FileAddress&, const FileAddress&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::FileAddress> {
    std::size_t operator()(const ov::wire::FileAddress& a) const noexcept {
        std::size_t seed = ov::hashValues(a.root, a.item, a.path.size());
        for (const auto& name : a.path) {
            ov::hashCombine(seed, std::hash<std::string>{}(name));
        }
        return seed;
    }
};
