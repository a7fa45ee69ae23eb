/*
 * Ties the shared raw chunk layout to clipboard data. Writing and reading pass the same rules, so
 * both apply one size limit and raise the same faults.
 */
#include "wire/files/ClipboardData.h"

#include "wire/files/ClipboardLimits.h"
#include "wire/files/ContentChunk.h"

namespace ov::wire {

namespace {

// The limit is declared in two headers; changing only one of them stops the build here.
static_assert(ClipboardDataHeader::maximumChunkLength == ClipboardLimits::chunkLength);

// The id fault comes first, then the length fault, matching the order of the members in Rules.
const contentChunk::Rules rules{
    MessageKind::clipboardData,
    ClipboardDataHeader::maximumChunkLength,
    [] { return WireError::invalidClipboardData(ClipboardDataFault::itemOrder); },
    [] { return WireError::invalidClipboardData(ClipboardDataFault::length); },
};

}  // namespace

std::size_t ClipboardDataHeader::writeMessagePrefix(std::span<std::uint8_t> buffer, std::size_t chunkLength) const {
    return contentChunk::writePrefix(buffer, item, offset, chunkLength, rules);
}

std::vector<std::uint8_t> ClipboardDataHeader::messagePrefix(std::size_t chunkLength) const {
    // The vector already has all 22 bytes, so only a zero item or a bad chunk length can make the
    // next call throw.
    std::vector<std::uint8_t> prefix(messagePrefixLength);
    writeMessagePrefix(prefix, chunkLength);
    return prefix;
}

ClipboardData ClipboardData::read(std::span<const std::uint8_t> body) {
    const auto chunk = contentChunk::read(body, rules);
    return ClipboardData{ClipboardDataHeader{chunk.id, chunk.offset}, chunk.content};
}

}  // namespace ov::wire
