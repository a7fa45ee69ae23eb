#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::wire {

/// The header of a raw `clipboardData` chunk: which item the bytes belong to and where they
/// sit in it.
struct ClipboardDataHeader {
    static constexpr std::size_t encodedLength = 16;
    static constexpr std::size_t messagePrefixLength = 22;
    static constexpr std::size_t maximumChunkLength = 65'536;
    static constexpr std::uint32_t maximumMessageBodyLength = 65'552;

    /// The item's id; never 0.
    std::uint32_t item = 0;
    std::uint64_t offset = 0;

    /// Writes the 22-byte prefix of a chunk of `chunkLength` (1 to 64 KiB) bytes at the start
    /// of `buffer` and returns 22. Throws `bufferTooSmall`, then `invalidClipboardData(itemOrder)`
    /// for item 0, then `invalidClipboardData(length)`, and writes nothing when it throws.
    std::size_t writeMessagePrefix(std::span<std::uint8_t> buffer, std::size_t chunkLength) const;
    std::vector<std::uint8_t> messagePrefix(std::size_t chunkLength) const;

    friend bool operator==(const ClipboardDataHeader&, const ClipboardDataHeader&) = default;
};

/// A received clipboard chunk. `bytes` points into the received body and is valid only while it is.
struct ClipboardData {
    ClipboardDataHeader header;
    std::span<const std::uint8_t> bytes;

    /// Reads a `clipboardData` body (without the envelope): 17 to 65,552 bytes with a
    /// non-zero item id; throws `invalidClipboardData` otherwise.
    static ClipboardData read(std::span<const std::uint8_t> body);

    friend bool operator==(const ClipboardData& a, const ClipboardData& b) {
        return a.header == b.header && std::ranges::equal(a.bytes, b.bytes);
    }
};

}  // namespace ov::wire
