#include "core/clipboard/ClipboardDigest.h"

#include "core/clipboard/ProcessHash.h"

#include <bit>

namespace ov {

ClipboardDigest::ClipboardDigest(ClipboardKind kind, std::span<const std::uint8_t> bytes)
    : kind(kind),
      // A span never holds more than the signed range of bytes in memory.
      length(static_cast<std::int64_t>(bytes.size())),
      hash(std::bit_cast<std::int64_t>(processHash(bytes))) {}

} // namespace ov
