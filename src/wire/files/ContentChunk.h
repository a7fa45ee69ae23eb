#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireError.h"

// The raw chunk layout that file and clipboard contents share: the 6-byte envelope, then a
// 16-byte header (the request or item id, 4 reserved bytes, the 64-bit offset), then the
// content. Nothing here copies content.
namespace ov::wire::contentChunk {

inline constexpr std::size_t headerLength = 16;
inline constexpr std::size_t prefixLength = 22;

/// What differs between the two chunk kinds.
struct Rules {
    MessageKind kind;
    std::size_t maximumChunkLength;
    WireError (*idFault)();
    WireError (*lengthFault)();
};

/// Checks, then writes the 22-byte prefix at the start of `buffer`; nothing behind it is touched.
std::size_t writePrefix(std::span<std::uint8_t> buffer, std::uint32_t id, std::uint64_t offset, std::size_t chunkLength,
                        const Rules& rules);

struct Body {
    std::uint32_t id;
    std::uint64_t offset;
    std::span<const std::uint8_t> content;
};

/// A received body (without its envelope): at least one content byte, a non-zero id, and no
/// longer than the kind allows. The content is a view into `body`.
Body read(std::span<const std::uint8_t> body, const Rules& rules);

}  // namespace ov::wire::contentChunk
