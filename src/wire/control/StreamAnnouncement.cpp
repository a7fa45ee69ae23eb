/*
 * Writes and reads the announcement of a stream generation and its optional tile layer, and
 * derives the tile grid and the frame length limit from them. Reading first bounds each member by
 * itself and then checks the members against one another. Values that follow from others, such as
 * the grid counts, are sent but not stored: the reader works them out again and refuses a
 * mismatch.
 */
#include "wire/control/StreamAnnouncement.h"

#include <algorithm>
#include <limits>

#include "wire/control/OfferedFrameLength.h"
#include "wire/control/WireDescriptions.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/WireTileGrid.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

std::uint16_t WireTileBlock::columns() const noexcept {
    return static_cast<std::uint16_t>(WireTileGrid(width, height).tileColumns);
}
std::uint16_t WireTileBlock::rows() const noexcept {
    return static_cast<std::uint16_t>(WireTileGrid(width, height).tileRows);
}

bool WireTileBlock::admits(const WireTileUpdate& update) const noexcept {
    return update.width == width && update.height == height;
}
// Looser than the test on updates: different picture sizes that share one grid all match.
bool WireTileBlock::admits(const WireTileInvalidation& invalidation) const noexcept {
    return invalidation.columns == columns() && invalidation.rows == rows();
}

// Tile side, grid counts and compression come from constants or from the size, so only width,
// height and the two flags can vary independently.
void WireTileBlock::write(ObjectFields& fields) const {
    fields.integer("tile", tileSide);
    fields.integer("columns", columns());
    fields.integer("rows", rows());
    fields.integer("width", width);
    fields.integer("height", height);
    fields.token("compression", WireTileCompression::lz4);
    fields.boolean("skip", skip);
    fields.boolean("overlay", overlay);
}

WireTileBlock WireTileBlock::read(FieldReader& reader) {
    // Taken with the full 32-bit range so that another tile side, such as 128, fails below as
    // unsupported and not here as out of range.
    const auto tile = reader.integer<std::uint32_t>("tile", 0, std::numeric_limits<std::uint32_t>::max());
    // The upper bound is the largest side divided by the tile side: 16384 / 64 = 256.
    const auto columns = reader.integer<std::uint16_t>("columns", 1, 256);
    const auto rows = reader.integer<std::uint16_t>("rows", 1, 256);
    WireTileBlock block;
    block.width = reader.integer<std::uint32_t>("width", minimumSide, maximumSide);
    block.height = reader.integer<std::uint32_t>("height", minimumSide, maximumSide);
    const auto compression = reader.token<WireTileCompression>("compression");
    block.skip = reader.boolean("skip");
    block.overlay = reader.boolean("overlay");
    if (tile != tileSide) {
        reader.fail(FieldFault::unsupported, "tile");
    }
    if (compression != WireTileCompression::lz4) {
        reader.fail(FieldFault::unsupported, "compression");
    }
    // columns() and rows() work from width and height, so these comparisons must come after both
    // are set.
    if (columns != block.columns()) {
        reader.fail(FieldFault::outOfRange, "columns");
    }
    if (rows != block.rows()) {
        reader.fail(FieldFault::outOfRange, "rows");
    }
    // With both flags off the tiles would neither replace the picture nor lie over it. One flag is
    // enough, and both together pass.
    if (!block.skip && !block.overlay) {
        reader.fail(FieldFault::unsupported, "overlay");
    }
    return block;
}

std::uint32_t StreamAnnouncement::maximumFrameLength() const noexcept {
    const std::uint32_t picture = estimatedFrameLength(codec, layout, width, height);
    if (!tiles) {
        return picture;
    }
    // Either kind of body may be the larger, so the limit has to cover both.
    return std::max(picture, estimatedTileUpdateLength(tiles->width, tiles->height));
}

void StreamAnnouncement::write(ObjectFields& fields) const {
    fields.integer("generation", generation);
    fields.token("codec", codec);
    fields.token("layout", layout);
    fields.integer("width", width);
    fields.integer("height", height);
    writeColourTags(fields, "colour", colour);
    fields.token("quality", quality);
    fields.integerIfPresent("frameRateCap", frameRateCap);
    fields.integerIfPresent("bitRate", bitRate);
    fields.integer("videoStreams", videoStreams);
    fields.integer("stripes", stripes);
    if (tiles) {
        fields.object("tiles", [&](ObjectFields& inner) { tiles->write(inner); });
    }
}

StreamAnnouncement StreamAnnouncement::read(FieldReader& reader) {
    StreamAnnouncement body;
    body.generation = reader.integer<std::uint32_t>("generation", 0, std::numeric_limits<std::uint32_t>::max());
    body.codec = reader.token<WireCodec>("codec");
    body.layout = reader.token<WirePixelLayout>("layout");
    body.width = reader.integer<std::uint32_t>("width", 2, maximumSide);
    body.height = reader.integer<std::uint32_t>("height", 2, maximumSide);
    body.colour = readColourTags(reader, "colour");
    body.quality = reader.token<WireQualityLevel>("quality");
    body.frameRateCap = reader.optionalInteger<std::uint32_t>("frameRateCap", 1, maximumFrameRateCap);
    // The member is unsigned, but the limit is the largest signed 64-bit value, so 2^63 and above
    // are refused. An absent rate stays empty; a rate of 0 is a fault.
    body.bitRate = reader.optionalInteger<std::uint64_t>("bitRate", 1, std::numeric_limits<std::int64_t>::max());
    body.videoStreams = reader.integer<std::uint8_t>("videoStreams", 1, maximumStreams);
    body.stripes = reader.integer<std::uint8_t>("stripes", 1, maximumStreams);
    // Four streams with two stripes pass; two streams with four stripes fail.
    if (body.videoStreams < body.stripes) {
        reader.fail(FieldFault::outOfRange, "stripes");
    }
    // BGRA is accepted only with an uncompressed codec.
    if (isCompressed(body.codec) && body.layout == WirePixelLayout::bgra) {
        reader.fail(FieldFault::unsupported, "layout");
    }
    body.tiles = reader.optionalNested("tiles", [](FieldReader& inner) { return WireTileBlock::read(inner); });
    // The tile block is read before the codec is considered, so a malformed block is reported for
    // its own fault first.
    if (body.tiles && !isCompressed(body.codec)) {
        reader.fail(FieldFault::unsupported, "tiles");
    }
    // NV12 holds one chroma pair for each 2 by 2 block of pixels, so an odd side would leave half
    // a block: a width of 1919 fails, 1920 passes.
    if (body.layout == WirePixelLayout::nv12VideoRange) {
        if (body.width % 2 != 0) {
            reader.fail(FieldFault::outOfRange, "width");
        }
        if (body.height % 2 != 0) {
            reader.fail(FieldFault::outOfRange, "height");
        }
    }
    return body;
}

}  // namespace ov::wire
