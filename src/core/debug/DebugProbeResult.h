#pragma once

#include "core/debug/DebugProbe.h"
#include "core/logging/HashMix.h"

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
        return ov::logging_detail::hashMix(std::hash<ov::DebugProbe>{}(result.probe),
                                           std::filesystem::hash_value(result.output));
    }
};
