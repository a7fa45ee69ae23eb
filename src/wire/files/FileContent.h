#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::wire {

/// The header of a raw `fileContent` chunk: which request the bytes belong to and where
/// they sit in the file.
struct FileContentHeader {
    static constexpr std::size_t encodedLength = 16;
    static constexpr std::size_t messagePrefixLength = 22;
    static constexpr std::size_t maximumChunkLength = 1'048'576;
    /// The chunk size the display sends a read's data in (the last chunk may be shorter).
    static constexpr std::size_t preferredChunkLength = 262'144;
    static constexpr std::uint32_t maximumMessageBodyLength = 1'048'592;

    /// The request's id; never 0.
    std::uint32_t request = 0;
    std::uint64_t offset = 0;

    /// Writes the 22-byte prefix of a chunk of `chunkLength` (1 to 1 MiB) bytes at the start
    /// of `buffer` and returns 22; the caller puts the content right behind it. Throws
    /// `bufferTooSmall`, then `invalidFileContent(request)`, then `invalidFileContent(length)`,
    /// and writes nothing when it throws.
    std::size_t writeMessagePrefix(std::span<std::uint8_t> buffer, std::size_t chunkLength) const;
    /// The same 22 bytes as a new array.
    std::vector<std::uint8_t> messagePrefix(std::size_t chunkLength) const;

    friend bool operator==(const FileContentHeader&, const FileContentHeader&) = default;
};

/// A received file chunk. `bytes` points into the received body and is valid only while it is.
struct FileContent {
    FileContentHeader header;
    std::span<const std::uint8_t> bytes;

    /// Reads a `fileContent` body (without the envelope): 17 to 1,048,592 bytes with a
    /// non-zero request id; throws `invalidFileContent` otherwise.
    static FileContent read(std::span<const std::uint8_t> body);

    friend bool operator==(const FileContent& a, const FileContent& b) {
        return a.header == b.header && std::ranges::equal(a.bytes, b.bytes);
    }
};

}  // namespace ov::wire
