#pragma once

#include "core/quality/QualityLevel.h"
#include "core/statistics/LatencySummary.h"

#include <cstdint>
#include <optional>

namespace ov {

/// The current figures of a remote picture.
struct RemotePictureFigures {
    std::optional<QualityLevel> level;
    std::int64_t framesPerSecond = 0;
    std::optional<LatencySummary> latency;
    std::int64_t framesReplaced = 0;

    friend bool operator==(const RemotePictureFigures&, const RemotePictureFigures&) = default;
};

} // namespace ov
