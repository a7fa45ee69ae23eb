#pragma once

#include "core/statistics/FrameStageStamps.h"

#include <cstddef>

namespace ov {

/// Hashes every stamp, absent ones included, in stage order; for the records that carry stamps.
std::size_t hashStamps(const FrameStageStamps& stamps) noexcept;

} // namespace ov
