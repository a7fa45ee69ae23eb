/*
 * Pairs a debug probe with the path of its output, and makes the pair comparable and hashable.
 */
#pragma once

#include "core/debug/DebugProbe.h"
#include "core/common/HashCombine.h"

#include <cstddef>
#include <filesystem>
#include <functional>

namespace ov {

/// Where a debug probe wrote its output.
struct DebugProbeResult {
    DebugProbe probe;
    std::filesystem::path output;

    bool operator==(const DebugProbeResult&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::DebugProbeResult> {
    std::size_t operator()(const ov::DebugProbeResult& result) const noexcept {
        std::size_t seed = std::hash<ov::DebugProbe>{}(result.probe);
        // Equal paths have equal `hash_value`, so this hash agrees with the member-wise equality
        // above.
        ov::hashCombine(seed, std::filesystem::hash_value(result.output));
        return seed;
    }
};
