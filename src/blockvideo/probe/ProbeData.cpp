/*
 * Turns two byte files into checked, owned test data: BC7 blocks with their expected pixels, and
 * whole tiles for timing. Each reader tests length, magic and version first, then demands that the
 * file size match the counts in the header exactly. ProbeData::load passes the compiled-in bytes
 * to ProbeData::read, which joins both results.
 */
#include "blockvideo/probe/ProbeData.h"

#include <algorithm>
#include <array>

namespace ov::blockvideo {
namespace {

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is widened before its shift, because a byte promoted to int and shifted by 24 could
// reach the sign bit.
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

bool startsWith(std::span<const std::uint8_t> bytes, const char (&magic)[5]) {
    return std::equal(magic, magic + 4, bytes.begin());
}

std::span<const std::uint8_t> bytesOf(const orvane_embedded_file& file) noexcept {
    return {file.bytes, file.size};
}

} // namespace

std::optional<ProbeVectors> ProbeVectors::read(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || !startsWith(file, "BC7V") || u16(file, 4) != 1) {
        return std::nullopt;
    }
    const std::uint64_t across = u16(file, 6);
    const std::uint64_t down = u16(file, 8);
    const std::uint64_t blocks = across * down;
    // A block takes 16 bytes plus 16 pixels of 4 bytes, 80 in all, so 2 × 1 blocks need 172 bytes.
    // The exact match is what keeps the copies below inside the file.
    if (file.size() != 80 * blocks + 12 || across == 0 || down == 0) {
        return std::nullopt;
    }
    ProbeVectors vectors;
    vectors.blocksAcross = static_cast<std::int64_t>(across);
    vectors.blocksDown = static_cast<std::int64_t>(down);
    vectors.blocks.assign(file.begin() + 12, file.begin() + 12 + static_cast<std::ptrdiff_t>(16 * blocks));
    vectors.expected.assign(file.begin() + 12 + static_cast<std::ptrdiff_t>(16 * blocks), file.end());
    return vectors;
}

std::optional<BlockCorpus> BlockCorpus::read(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || !startsWith(file, "BC7C") || u16(file, 4) != 1) {
        return std::nullopt;
    }
    const std::uint64_t tiles = u32(file, 8);
    // The count is held in 64 bits so the multiplication cannot wrap; 3 tiles need 12,300 bytes.
    if (file.size() != 4096 * tiles + 12 || tiles == 0) {
        return std::nullopt;
    }
    return BlockCorpus{{file.begin() + 12, file.end()}};
}

// The two files are the module's resources, compiled in (orvane_embedded_files in its CMakeLists.txt).
std::optional<ProbeData> ProbeData::load() { return read(bytesOf(OV_BC7_PROBE_VECTORS), bytesOf(OV_BC7_BLOCK_CORPUS)); }

std::optional<ProbeData> ProbeData::read(std::span<const std::uint8_t> vectorsFile,
                                         std::span<const std::uint8_t> corpusFile) {
    auto vectors = ProbeVectors::read(vectorsFile);
    auto corpus = BlockCorpus::read(corpusFile);
    if (!vectors || !corpus) {
        return std::nullopt;
    }
    return ProbeData{std::move(*vectors), std::move(*corpus)};
}

} // namespace ov::blockvideo
