/*
 * Loads reference files from the fixture directory and splits each into its coded and decoded
 * bytes, so tests can compare the module's work with that of other tools. Both kinds of file begin
 * with two little-endian 32-bit numbers, which tell where the first part ends and the second
 * begins.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::blockvideo::testing {

/// Reference data made by fixtures/make_fixtures.py with independent tools.
inline std::vector<std::uint8_t> readFixture(const std::string& name) {
    std::ifstream in(std::string(OV_BLOCKVIDEO_FIXTURES) + "/" + name, std::ios::binary);
    // Without this check a missing file would read as an empty one and fail later, far from its
    // cause.
    if (!in) {
        throw std::runtime_error("missing fixture " + name);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte is widened before its shift, so a top byte of 0x80 or more can't run into a sign bit.
// Reading past the end throws through at().
inline std::uint32_t fixtureU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 | std::uint32_t{bytes.at(at + 2)} << 16 |
           std::uint32_t{bytes.at(at + 3)} << 24;
}

/// A picture of BC7 blocks with the pixels Pillow decoded from them.
struct ReferencePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> rgba;

    static ReferencePicture load(const std::string& name) {
        const auto bytes = readFixture(name);
        ReferencePicture picture;
        picture.width = static_cast<int>(fixtureU32(bytes, 0));
        picture.height = static_cast<int>(fixtureU32(bytes, 4));
        // Sides are rounded up to whole blocks: a width of 5 gives (5 + 3) / 4 = 2 blocks. The
        // file stores no length for this part, so the pixels are whatever follows it.
        const std::size_t blockBytes = static_cast<std::size_t>((picture.width + 3) / 4) *
                                       static_cast<std::size_t>((picture.height + 3) / 4) * 16;
        picture.blocks.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(blockBytes));
        picture.rgba.assign(bytes.begin() + 8 + static_cast<std::ptrdiff_t>(blockBytes), bytes.end());
        return picture;
    }
};

/// Decoded bytes and the band python's lz4 binding made of them.
struct ReferenceBand {
    std::vector<std::uint8_t> decoded;
    std::vector<std::uint8_t> band;

    static ReferenceBand load(const std::string& name) {
        const auto bytes = readFixture(name);
        const std::size_t decodedLength = fixtureU32(bytes, 0);
        const std::size_t bandLength = fixtureU32(bytes, 4);
        ReferenceBand band;
        // Here the header holds two lengths instead of sides, and the band begins at 8 plus the
        // decoded length.
        band.decoded.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(decodedLength));
        band.band.assign(bytes.begin() + 8 + static_cast<std::ptrdiff_t>(decodedLength),
                         bytes.begin() + 8 + static_cast<std::ptrdiff_t>(decodedLength + bandLength));
        return band;
    }
};

} // namespace ov::blockvideo::testing
