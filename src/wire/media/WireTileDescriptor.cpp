/*
 * Builds, checks and serialises the descriptor that says which tiles of a picture changed and how
 * their data is split into bands. The bitmap is the source of truth: tile counts, block counts and
 * band sizes are derived from it and compared with the stored numbers. Both directions go through
 * validate, which also ties the descriptor to the frame header, so writing checks before the first
 * byte is stored and decoding checks before the result is returned. Failures are thrown as
 * WireError.
 */
#include "wire/media/WireTileDescriptor.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

[[noreturn]] void fault(TileFault f) { throw WireError::invalidTiles(f); }

// Sums are kept in 64 bits and clamped only when stored, so a too large value becomes 4294967295
// instead of wrapping to a small, plausible one.
constexpr std::uint32_t saturate32(std::uint64_t v) noexcept {
    return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(v);
}

// Bits run from the least significant upwards: tile 10 is bit 2 of byte 1. The index is not
// checked, so callers must keep it below eight times the bitmap size.
bool tileSet(std::span<const std::uint8_t> bitmap, std::uint64_t tile) noexcept {
    return ((bitmap[tile / 8] >> (tile % 8)) & 1) != 0;
}

/// Set bits among the first `tiles` bits, and the blocks of those tiles.
std::pair<std::uint64_t, std::uint64_t> countTiles(std::span<const std::uint8_t> bitmap, const WireTileGrid& grid) {
    std::uint64_t tiles = 0;
    std::uint64_t blocks = 0;
    // The bitmap may be shorter or longer than the grid needs, because make counts it before any
    // validation; the smaller limit keeps the reads inside it.
    const std::uint64_t limit = std::min<std::uint64_t>(grid.tileCount(), std::uint64_t{bitmap.size()} * 8);
    for (std::uint64_t t = 0; t < limit; ++t) {
        if (tileSet(bitmap, t)) {
            ++tiles;
            blocks += grid.blocksInTile(t);
        }
    }
    return {tiles, blocks};
}

// The returned reference points into the header, so it is valid only as long as the header's
// content is.
const WireTileUpdate& updateOf(const FrameHeader& header) {
    const auto* update = header.content.as<WireTileUpdate>();
    if (update == nullptr) {
        throw WireError::invalidFrameHeader(FrameHeaderFault::contentKind(header.content.kindCode()));
    }
    return *update;
}

}  // namespace

// Does not validate: a bitmap of the wrong size or unusable band lengths are stored as given and
// are refused later by validate.
WireTileDescriptor WireTileDescriptor::make(std::uint32_t width, std::uint32_t height, WireTileTier tier,
                                            WireTileDescriptorFlags flags, std::vector<std::uint8_t> bitmap,
                                            std::vector<std::uint32_t> bandLengths) {
    const WireTileGrid grid(width, height);
    // Counting has to come before the bitmap is moved into the descriptor below.
    const auto [tiles, blocks] = countTiles(bitmap, grid);
    WireTileDescriptor d;
    // A grid wider than 65535 tiles is clamped here, and validate then rejects it because the
    // stored value no longer equals the grid's.
    d.columns = static_cast<std::uint16_t>(std::min<std::uint32_t>(grid.tileColumns, 65535));
    d.rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(grid.tileRows, 65535));
    d.tier = tier;
    d.flags = flags;
    d.tileCount = saturate32(tiles);
    d.uncompressedLength = saturate32(blocks * WireTileGrid::bytesPerBlock);
    d.bitmap = std::move(bitmap);
    d.bandLengths = std::move(bandLengths);
    return d;
}

// Returns tile numbers in ascending order. The bands are cut from this order, so changing it would
// change which tiles belong to which band.
std::vector<std::uint32_t> WireTileDescriptor::changedTiles() const {
    std::vector<std::uint32_t> tiles;
    const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t{columns} * rows, std::uint64_t{bitmap.size()} * 8);
    for (std::uint64_t t = 0; t < limit; ++t) {
        if (tileSet(bitmap, t)) {
            tiles.push_back(static_cast<std::uint32_t>(t));
        }
    }
    return tiles;
}

// Splits tiles as evenly as possible, the earlier bands taking the remainder: 10 tiles in 4 bands
// give 3, 3, 2, 2. No bands gives an empty list.
std::vector<std::int64_t> WireTileDescriptor::bandTileCounts(std::int64_t tiles, std::int64_t bands) {
    std::vector<std::int64_t> counts;
    if (bands <= 0) {
        return counts;
    }
    for (std::int64_t i = 0; i < bands; ++i) {
        counts.push_back(tiles / bands + (i < tiles % bands ? 1 : 0));
    }
    return counts;
}

// Each band is a consecutive run of the changed tiles. Its firstTile is an index into
// changedTiles(), not a tile number of the grid, and its compressedOffset is the sum of the
// preceding band lengths.
std::vector<WireTileBand> WireTileDescriptor::bands(std::uint32_t width, std::uint32_t height) const {
    const WireTileGrid grid(width, height);
    const auto tiles = changedTiles();
    const auto counts = bandTileCounts(static_cast<std::int64_t>(tiles.size()), static_cast<std::int64_t>(bandLengths.size()));
    std::vector<WireTileBand> result;
    std::int64_t first = 0;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::uint64_t blocks = 0;
        for (std::int64_t t = first; t < first + counts[i]; ++t) {
            blocks += grid.blocksInTile(tiles[static_cast<std::size_t>(t)]);
        }
        result.push_back({first, counts[i], saturate32(blocks * WireTileGrid::bytesPerBlock), saturate32(offset), bandLengths[i]});
        first += counts[i];
        offset += bandLengths[i];
    }
    return result;
}

// The order of checks matters: the grid and bitmap size are settled before the bitmap is examined,
// and the band count before the bands are derived.
void WireTileDescriptor::validate(const FrameHeader& header) const {
    const WireTileUpdate& update = updateOf(header);
    const WireTileGrid grid(update.width, update.height);
    if (columns != grid.tileColumns || rows != grid.tileRows) fault(TileFault::grid());
    if (bandLengths.empty() || bandLengths.size() > maximumBands) fault(TileFault::bandCount());
    const std::uint64_t tiles = grid.tileCount();
    if (bitmap.size() != grid.bitmapBytes()) fault(TileFault::bitmap());
    // Bits behind the last tile must be zero. A 1920 × 1080 picture has 30 × 17 = 510 tiles in 64
    // bytes, leaving 2 spare bits, so the last byte shifted right by 6 must be 0. The test for
    // spare > 0 also keeps back() away from an empty bitmap.
    const std::uint64_t spare = std::uint64_t{bitmap.size()} * 8 - tiles;
    if (spare > 0 && (bitmap.back() >> (8 - spare)) != 0) fault(TileFault::bitmap());
    if (update.descriptorLength != encodedLength()) fault(TileFault::descriptorLength());
    const auto [set, blocks] = countTiles(bitmap, grid);
    // An update without any changed tile is refused, even when its stored count agrees.
    if (set == 0 || tileCount != set) fault(TileFault::tileCount());
    if (header.coversEveryTile() && tileCount != tiles) fault(TileFault::bitmap());
    // With fewer tiles than bands, the even split would leave the last bands empty.
    if (tileCount < bandLengths.size()) fault(TileFault::bandCount());
    // The product is 64 bits wide, so a length that was saturated in make does not match and fails
    // here.
    if (uncompressedLength != blocks * WireTileGrid::bytesPerBlock) fault(TileFault::uncompressedLength());
    const auto derived = bands(update.width, update.height);
    std::uint64_t sum = 0;
    for (const auto& band : derived) {
        // One full tile is 256 blocks or 4096 bytes, so a band holding just that tile may take at
        // most 4096 + 64 + 1024 = 5184 compressed bytes.
        if (band.compressedLength == 0 || band.compressedLength > compressedBound(band.uncompressedLength)) {
            fault(TileFault::bandLengths());
        }
        sum += band.compressedLength;
    }
    if (sum != update.bandsLength) fault(TileFault::bandLengths());
}

// The buffer may be larger than needed; the return value is the number of bytes used, and the rest
// is left untouched.
std::size_t WireTileDescriptor::write(std::span<std::uint8_t> out, const FrameHeader& header) const {
    validate(header);
    const std::size_t length = encodedLength();
    if (out.size() < length) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(length), static_cast<std::int64_t>(out.size()));
    }
    // Fixed fields fill the first 16 bytes, then come the bitmap and four bytes per band length.
    // For 510 tiles and 2 bands that is 16 + 64 + 8 = 88 bytes.
    bytes::storeLE16(out, 0, columns);
    bytes::storeLE16(out, 2, rows);
    out[4] = static_cast<std::uint8_t>(tier);
    out[5] = 1;
    out[6] = flags.rawValue;
    out[7] = static_cast<std::uint8_t>(bandLengths.size());
    bytes::storeLE32(out, 8, uncompressedLength);
    bytes::storeLE32(out, 12, tileCount);
    std::copy(bitmap.begin(), bitmap.end(), out.begin() + prefixLength);
    for (std::size_t i = 0; i < bandLengths.size(); ++i) {
        bytes::storeLE32(out, prefixLength + bitmap.size() + 4 * i, bandLengths[i]);
    }
    return length;
}

// Validating first makes a bad descriptor throw before the buffer is allocated; write repeats the
// check for its direct callers.
std::vector<std::uint8_t> WireTileDescriptor::encoded(const FrameHeader& header) const {
    validate(header);
    std::vector<std::uint8_t> out(encodedLength());
    write(out, header);
    return out;
}

WireTileDescriptor WireTileDescriptor::decode(std::span<const std::uint8_t> in, const FrameHeader& header) {
    const WireTileUpdate& update = updateOf(header);
    // The fixed offsets below rely on at least prefixLength bytes being present.
    if (in.size() < prefixLength || in.size() != update.descriptorLength) fault(TileFault::descriptorLength());
    const WireTileGrid grid(update.width, update.height);
    WireTileDescriptor d;
    d.columns = bytes::loadLE16(in, 0);
    d.rows = bytes::loadLE16(in, 2);
    if (d.columns != grid.tileColumns || d.rows != grid.tileRows) fault(TileFault::grid());
    const std::uint8_t tier = in[4];
    if (tier != 1 && tier != 2) fault(TileFault::tier(tier));
    d.tier = static_cast<WireTileTier>(tier);
    if (in[5] != 1) fault(TileFault::compression(in[5]));
    d.flags = {in[6]};
    const std::size_t k = in[7];
    if (k == 0 || k > maximumBands) fault(TileFault::bandCount());
    const std::size_t b = static_cast<std::size_t>(grid.bitmapBytes());
    // The bitmap size comes from the header's picture size and the band count from the input, so
    // this exact match must hold before either variable part is read.
    if (in.size() != encodedLength(b, k)) fault(TileFault::descriptorLength());
    d.uncompressedLength = bytes::loadLE32(in, 8);
    d.tileCount = bytes::loadLE32(in, 12);
    d.bitmap.assign(in.begin() + prefixLength, in.begin() + static_cast<std::ptrdiff_t>(prefixLength + b));
    for (std::size_t i = 0; i < k; ++i) {
        d.bandLengths.push_back(bytes::loadLE32(in, prefixLength + b + 4 * i));
    }
    // The loaded counts and lengths are still only claims at this point; this compares them with
    // the bitmap and the header.
    d.validate(header);
    return d;
}

// Fills in the two lengths that validate later compares, so a header built here agrees with its
// descriptor unless a sum was saturated.
WireTileUpdate tileUpdate(std::uint32_t width, std::uint32_t height, WireColourTags colour,
                          const WireTileDescriptor& descriptor) noexcept {
    std::uint64_t bands = 0;
    for (const auto length : descriptor.bandLengths) {
        bands += length;
    }
    return {width, height, colour, saturate32(descriptor.encodedLength()), saturate32(bands)};
}

}  // namespace ov::wire
