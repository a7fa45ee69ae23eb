/*
 * Applies the shared raw chunk layout to file contents, with the request id in the id's place. One
 * set of rules serves both directions.
 */
#include "wire/files/FileContent.h"

#include "wire/files/ContentChunk.h"

namespace ov::wire {

namespace {

// The order is kind, limit, id fault, length fault. Both faults share one function type, so
// swapping them would still compile.
const contentChunk::Rules contentRules{
    MessageKind::fileContent,
    FileContentHeader::maximumChunkLength,
    [] { return WireError::invalidFileContent(FileContentFault::request); },
    [] { return WireError::invalidFileContent(FileContentFault::length); },
};

}  // namespace

std::size_t FileContentHeader::writeMessagePrefix(std::span<std::uint8_t> buffer, std::size_t chunkLength) const {
    return contentChunk::writePrefix(buffer, request, offset, chunkLength, contentRules);
}

std::vector<std::uint8_t> FileContentHeader::messagePrefix(std::size_t chunkLength) const {
    // The array is exactly the prefix's size; the content is not included and must follow
    // separately.
    std::vector<std::uint8_t> prefix(messagePrefixLength);
    writeMessagePrefix(prefix, chunkLength);
    return prefix;
}

FileContent FileContent::read(std::span<const std::uint8_t> body) {
    const auto chunk = contentChunk::read(body, contentRules);
    return FileContent{FileContentHeader{chunk.id, chunk.offset}, chunk.content};
}

}  // namespace ov::wire
