// Picture format arithmetic, offers, tiles and the stored forms of the format vocabulary.
#include "core/common/StoredForm.h"
#include "core/format/CodecKind.h"
#include "core/format/ColourTags.h"
#include "core/format/FormatOffer.h"
#include "core/format/PeerCapabilities.h"
#include "core/format/PixelLayout.h"
#include "core/format/TileGrid.h"
#include "core/format/TileVocabulary.h"
#include "core/quality/QualityLevel.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

// These lines match the OV_DECLARE_STORED_ENUM lines in the headers, such as those for the codecs
// and colour enums.
OV_DEFINE_STORED_ENUM(CompressedCodec)
OV_DEFINE_STORED_ENUM(CodecKind)
OV_DEFINE_STORED_ENUM(PixelLayout)
OV_DEFINE_STORED_ENUM(ColourPrimaries)
OV_DEFINE_STORED_ENUM(TransferFunction)
OV_DEFINE_STORED_ENUM(YCbCrMatrix)
OV_DEFINE_STORED_ENUM(DesktopColourSpace)
OV_DEFINE_STORED_ENUM(QualityLevel)
OV_DEFINE_STORED_ENUM(TileLayerMode)
OV_DEFINE_STORED_ENUM(TileTier)
OV_DEFINE_STORED_ENUM(TilePresentation)
OV_DEFINE_STORED_ENUM(TileCompression)
OV_DEFINE_STORED_ENUM(TileLayerReason)

// MARK: Raw frames

std::int64_t rawFrameByteCount(PixelLayout layout, PixelSize size) noexcept {
    // Tested before multiplying, since two negative sides would give a positive product.
    if (size.width <= 0 || size.height <= 0) {
        return 0;
    }
    const std::int64_t pixels = multiplyingSaturating(size.width, size.height);
    // Four bytes for each pixel: 1920×1080 takes 8,294,400 bytes.
    if (layout == PixelLayout::bgra) {
        return multiplyingSaturating(pixels, std::int64_t{4});
    }
    // Every layout other than bgra is counted as one byte per pixel plus two chroma bytes for each
    // 2×2 group. Rounding up gives an odd last column or row its own chroma: 3×3 takes 9 + 4 × 2 =
    // 17 bytes, and 1920×1080 takes 3,110,400.
    const std::int64_t chromaRowBytes = multiplyingSaturating(std::int64_t{2}, ceilingDivision(size.width, 2));
    return addingSaturating(pixels, multiplyingSaturating(chromaRowBytes, ceilingDivision(size.height, 2)));
}

BitRate rawBitRate(PixelLayout layout, PixelSize size, FrameRate frameRate) noexcept {
    if (frameRate.framesPerSecond() <= 0) {
        return BitRate::zero;
    }
    // Each step saturates, so a huge raster ends at the limit instead of wrapping to a small or
    // negative rate. 1920×1080 with two-by-two chroma at 60 frames per second gives 3,110,400 × 8
    // × 60 = 1,492,992,000 bits per second.
    const std::int64_t bits = multiplyingSaturating(rawFrameByteCount(layout, size), std::int64_t{8});
    return BitRate(multiplyingSaturating(bits, frameRate.framesPerSecond()));
}

// MARK: Limits and offers

bool FormatLimits::admits(PixelSize size, FrameRate frameRate) const noexcept {
    if (maximumSize && (size.width > maximumSize->width || size.height > maximumSize->height)) {
        return false;
    }
    // A rate equal to the limit is admitted, as is a size equal to the maximum.
    return !maximumFrameRate || frameRate <= *maximumFrameRate;
}

bool FormatLimits::admitsInEitherOrientation(PixelSize size, FrameRate frameRate) const noexcept {
    if (maximumFrameRate && frameRate > *maximumFrameRate) {
        return false;
    }
    // Turning the maximum has the same effect as turning the size: 1080×1920 is admitted under a
    // maximum of 1920×1080.
    return !maximumSize || size.fits(*maximumSize) || size.fits(maximumSize->transposed());
}

FormatOffer FormatOffer::turned(PixelSize shape) const noexcept {
    if (!limits.maximumSize) {
        return *this;
    }
    const PixelSize turnedSize = limits.maximumSize->turned(shape);
    // Holds for a maximum that already has the shape's orientation and for a square one, which
    // turning does not change. Both keep the hardware promise.
    if (turnedSize == *limits.maximumSize) {
        return *this;
    }
    FormatOffer result = *this;
    result.limits.maximumSize = turnedSize;
    result.decodesMaximumSizeInHardware = false;
    return result;
}

std::vector<FormatOffer> PeerCapabilities::offersFor(CodecKind kind) const {
    std::vector<FormatOffer> matching;
    // The matching offers keep their order from the peer's list.
    std::copy_if(offers.begin(), offers.end(), std::back_inserter(matching),
                 [kind](const FormatOffer& offer) { return offer.format.codec() == kind; });
    return matching;
}

bool PeerCapabilities::offersFormat(const OfferedFormat& format) const noexcept {
    // Compares the format alone; the limits of the offer play no part.
    return std::any_of(offers.begin(), offers.end(), [&](const FormatOffer& offer) { return offer.format == format; });
}

bool PeerCapabilities::decodesCompressedVideo() const noexcept {
    return std::any_of(offers.begin(), offers.end(), [](const FormatOffer& offer) { return !offer.format.isRaw(); });
}

bool PeerCapabilities::decodesInHardware(CompressedCodec codec) const noexcept {
    return std::any_of(offers.begin(), offers.end(), [codec](const FormatOffer& offer) {
        // Says only that some offer of this codec is hardware accelerated. Whether that holds at
        // the maximum size is told by decodesMaximumSizeInHardware.
        return offer.format.codec() == codecKind(codec) && offer.isHardwareAccelerated;
    });
}

// MARK: Tiles

std::optional<TileGrid> TileGrid::make(PixelSize raster) noexcept {
    if (raster.width <= 0 || raster.height <= 0) {
        return std::nullopt;
    }
    TileGrid grid;
    grid.raster_ = raster;
    // Rounding up by division cannot overflow, even for sides near the integer limit.
    const std::int64_t blockColumns = ceilingDivision(raster.width, blockSide);
    const std::int64_t blockRows = ceilingDivision(raster.height, blockSide);
    // Padded to whole blocks, not to whole tiles, which is why the last column and row of tiles
    // can be smaller than the others.
    grid.paddedRaster_ = {multiplyingSaturating(blockColumns, blockSide), multiplyingSaturating(blockRows, blockSide)};
    // Rounded up a second time: 33 block columns at 16 per tile give 3 tile columns, the last one
    // block wide.
    grid.columns_ = ceilingDivision(blockColumns, blocksPerTileSide);
    grid.rows_ = ceilingDivision(blockRows, blocksPerTileSide);
    return grid;
}

std::int64_t TileGrid::tileCount() const noexcept { return multiplyingSaturating(columns_, rows_); }

std::optional<std::int64_t> TileGrid::index(TileCoordinate coordinate) const noexcept {
    // Both coordinates need their own test: a column past the end would otherwise yield the index
    // of a tile in the next row.
    if (coordinate.column < 0 || coordinate.column >= columns_ || coordinate.row < 0 || coordinate.row >= rows_) {
        return std::nullopt;
    }
    // Tiles are numbered row by row: with 30 columns, row 2 and column 5 give 65.
    return coordinate.row * columns_ + coordinate.column;
}

// Inner tiles get the full side, and tiles at the right or lower border get what is left. With 33
// block columns, tile column 2 is min(16, 33 - 32) = 1 block wide. The index is not checked here,
// so it has to come from this grid.
TileBlocks TileGrid::blocks(std::int64_t tile) const noexcept {
    const TileCoordinate at = coordinate(tile);
    return {std::min(blocksPerTileSide, blockColumns() - at.column * blocksPerTileSide),
            std::min(blocksPerTileSide, blockRows() - at.row * blocksPerTileSide)};
}

std::int64_t TileGrid::blockCount(const TileBitmap& tiles) const noexcept {
    // The shortcut below counts all set tiles and finds the border by this grid's numbering, so it
    // needs a bitmap of exactly this capacity. Any other bitmap is walked tile by tile, leaving
    // out indices past the grid's end.
    if (tiles.capacity() != tileCount() || columns_ <= 0 || rows_ <= 0) {
        std::int64_t total = 0;
        tiles.forEach([&](std::int64_t tile) {
            if (tile < tileCount()) {
                total += blockCount(tile);
            }
        });
        return total;
    }
    // Every tile holds 16 x 16 blocks except those of the last column and the last row.
    const std::int64_t lastWidth = blockColumns() - (columns_ - 1) * blocksPerTileSide;
    const std::int64_t lastHeight = blockRows() - (rows_ - 1) * blocksPerTileSide;
    const std::int64_t full = blocksPerTileSide * blocksPerTileSide;
    // Counts every set tile as full, then corrects those at the border. For 33×20 blocks with all
    // 6 tiles set: 1536 at first, less 636 for the last row and 240 for the last column, leaves
    // 660 = 33 × 20.
    std::int64_t total = tiles.count() * full;
    if (lastWidth == blocksPerTileSide && lastHeight == blocksPerTileSide) {
        return total;
    }
    const std::int64_t lastRow = (rows_ - 1) * columns_;
    for (std::int64_t column = 0; column < columns_; ++column) {
        if (tiles.contains(lastRow + column)) {
            // The corner tile is short in both directions and is corrected here, in the last row's
            // pass.
            const std::int64_t width = column == columns_ - 1 ? lastWidth : blocksPerTileSide;
            total += width * lastHeight - full;
        }
    }
    // Stops before the last row, or the corner tile would be corrected twice.
    for (std::int64_t row = 0; row + 1 < rows_; ++row) {
        if (tiles.contains(row * columns_ + columns_ - 1)) {
            total += lastWidth * blocksPerTileSide - full;
        }
    }
    return total;
}

TileBitmap TileGrid::tiles(const PixelRect& rect) const {
    TileBitmap result = emptyBitmap();
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    // The end is clipped to the padded raster, which keeps every index below inside the grid. The
    // saturating sum lets a rectangle with a huge width reach the border instead of overflowing.
    const std::int64_t right = std::min(addingSaturating(rect.x, rect.width), paddedRaster_.width);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t bottom = std::min(addingSaturating(rect.y, rect.height), paddedRaster_.height);
    // Catches empty rectangles and those wholly outside the raster; they touch no tile.
    if (right - left <= 0 || bottom - top <= 0) {
        return result;
    }
    // Right and bottom are exclusive, hence the minus one: a rectangle that ends exactly on a tile
    // border does not take in the next tile.
    for (std::int64_t row = top / tileSide; row <= (bottom - 1) / tileSide; ++row) {
        for (std::int64_t column = left / tileSide; column <= (right - 1) / tileSide; ++column) {
            result.insert(row * columns_ + column);
        }
    }
    return result;
}

// MARK: Colour tags

void to_json(nlohmann::json& json, const ColourTags& value) {
    json = {{"primaries", value.primaries}, {"transfer", value.transfer}, {"matrix", value.matrix}};
}

void from_json(const nlohmann::json& json, ColourTags& value) {
    // The three keys have to match those written above; each value is read through its enum's own
    // stored form.
    value.primaries = stored::readKey<ColourPrimaries>(json, "primaries");
    value.transfer = stored::readKey<TransferFunction>(json, "transfer");
    value.matrix = stored::readKey<YCbCrMatrix>(json, "matrix");
}

} // namespace ov
