#pragma once

#include <cstddef>

namespace ov::wire {

struct ClipboardLimits {
    /// The content bytes of a full clipboard chunk; the chunk writer refuses longer ones.
    static constexpr std::size_t chunkLength = 65'536;
    /// A sender writes its next chunk only while fewer bytes than this of what it wrote still
    /// wait on the channel (or when the channel cannot tell).
    static constexpr std::size_t maximumUnacknowledgedBytes = 65'536;
};

}  // namespace ov::wire
