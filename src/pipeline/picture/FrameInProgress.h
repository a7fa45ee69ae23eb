#pragma once

#include "core/statistics/FrameStageStamps.h"
#include "core/time/ByteCount.h"

#include <cstdint>

namespace ov::wire {
struct FrameHeader;
}

namespace ov {

/// The video frame whose body is being received.
struct FrameInProgress {
    std::uint64_t sequence = 0;
    FrameStageStamps stamps;
    /// The frame's message body length.
    ByteCount bytes;

    friend bool operator==(const FrameInProgress&, const FrameInProgress&) = default;
};

/// The stage stamps a frame header brings from the computer; a header stamp of 0 is absent. The
/// header's `locked` stamp is not carried, and the display's own stages are left absent.
FrameStageStamps stampsCarriedBy(const wire::FrameHeader& header) noexcept;

} // namespace ov
