/*
 * Converts frame headers to and from their little-endian bytes and builds the message prefixes
 * that carry them. A header value is flattened into plain fields, validated, then stored; decoding
 * loads the same fields from bytes and runs the same validation, so both directions accept the
 * same header shapes. A tile invalidation travels outside those fields, as an extension record
 * after the fixed 128 bytes, with its own checks and its own decoder. Buffer sizes and field rules
 * are checked before the public write calls store their first byte.
 */
#include "wire/media/FrameHeader.h"

#include <algorithm>
#include <bit>

#include "wire/framing/ByteOrder.h"
#include "wire/media/CameraFrame.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

using bytes::loadLE16;
using bytes::loadLE32;
using bytes::loadLE64;
using bytes::storeLE16;
using bytes::storeLE32;
using bytes::storeLE64;

// The kind goes at offset 4 of a message prefix, after the 32-bit body length and before the
// header at offset 6. It is what tells a camera prefix from a video prefix, since both carry the
// same header layout.
constexpr std::uint16_t kVideoFrameKind = 256;
constexpr std::uint16_t kCameraFrameKind = 259;

[[noreturn]] void fault(FrameHeaderFault f) { throw WireError::invalidFrameHeader(f); }
[[noreturn]] void tileFault(TileFault f) { throw WireError::invalidTiles(f); }

/// The flat form between a header value and its bytes. Writing and reading both pass
/// through it and through the same validation.
struct FrameHeaderFields {
    // Zero stands for a field that the content kind does not use. The validators insist on those
    // zeros, so flatten must leave such fields untouched.
    std::uint8_t contentKind = 0, codec = 0, layout = 0, parameterSetCount = 0, unitLengthSize = 0;
    std::uint8_t stripeIndex = 0, stripeCount = 0;
    std::uint32_t flags = 0, captureGeneration = 0, connectionGeneration = 0;
    std::uint32_t width = 0, height = 0, firstRow = 0, rowCount = 0, primaryBytesPerRow = 0, secondaryBytesPerRow = 0;
    // Section lengths are 64-bit here although they take 32 bits on the wire, so a plane length
    // computed from a header value can be checked before it is narrowed.
    std::uint64_t firstSection = 0, secondSection = 0;
    WireColourTags colour;
    std::uint64_t sequence = 0;
    FrameStamps stamps;
    std::uint32_t speedTest = 0;
    // Used by store alone. Writing replaces it with the length including an extension record;
    // decoding passes the length it read straight to validatedHeader instead.
    std::int64_t headerLength = 128;

    // Does no checking itself: an invalid header value is copied as it is and refused later by
    // validatedHeader.
    static FrameHeaderFields flatten(const FrameHeader& h) {
        FrameHeaderFields f;
        f.contentKind = h.content.kindCode();
        f.flags = h.flags.rawValue;
        f.captureGeneration = h.captureGeneration;
        f.connectionGeneration = h.connectionGeneration;
        f.sequence = h.sequence;
        f.stamps = h.stamps;
        // Content without stripes counts as one stripe, which the validators require; a raw
        // picture overwrites this with its own count.
        f.stripeCount = 1;
        f.firstSection = h.content.firstSectionLength();
        f.secondSection = h.content.secondSectionLength();
        if (const auto* raw = h.content.as<RawPicture>()) {
            f.codec = static_cast<std::uint8_t>(WireCodec::raw);
            f.layout = static_cast<std::uint8_t>(raw->layout);
            f.stripeIndex = raw->stripe.index;
            f.stripeCount = raw->stripe.count;
            f.width = raw->width;
            f.height = raw->height;
            f.firstRow = raw->stripe.firstRow;
            f.rowCount = raw->stripe.rowCount;
            f.primaryBytesPerRow = raw->primaryBytesPerRow;
            f.secondaryBytesPerRow = raw->secondaryBytesPerRow;
            f.colour = raw->colour;
        } else if (const auto* c = h.content.as<CompressedPicture>()) {
            f.codec = static_cast<std::uint8_t>(c->codec);
            // Compressed pictures have no layout member, so the code that compressedContent
            // demands is filled in here. The two must change together.
            f.layout = 1;
            f.parameterSetCount = c->parameterSetCount;
            f.unitLengthSize = c->unitLengthSize;
            f.width = c->width;
            f.height = c->height;
            // The single stripe spans the full height, matching the rowCount == height rule in the
            // validator.
            f.rowCount = c->height;
            f.colour = c->colour;
        } else if (const auto* s = h.content.as<SpeedTestPayload>()) {
            f.speedTest = s->test;
        } else if (const auto* t = h.content.as<WireTileUpdate>()) {
            // The codec and layout codes for tile updates are fixed pairs with the checks in
            // tileContent.
            f.codec = 4;
            f.layout = 3;
            f.width = t->width;
            f.height = t->height;
            f.rowCount = t->height;
            f.colour = t->colour;
        }
        return f;
    }

    // Needs at least 128 bytes, which decode checks first. Values are taken as they stand, and
    // validatedHeader judges them. Bytes 15 and 124 to 127 belong to no field and are not read.
    static FrameHeaderFields load(std::span<const std::uint8_t> b) {
        FrameHeaderFields f;
        f.contentKind = b[8];
        f.codec = b[9];
        f.layout = b[10];
        f.parameterSetCount = b[11];
        f.unitLengthSize = b[12];
        f.stripeIndex = b[13];
        f.stripeCount = b[14];
        f.flags = loadLE32(b, 16);
        f.captureGeneration = loadLE32(b, 20);
        f.connectionGeneration = loadLE32(b, 24);
        f.width = loadLE32(b, 28);
        f.height = loadLE32(b, 32);
        f.firstRow = loadLE32(b, 36);
        f.rowCount = loadLE32(b, 40);
        f.primaryBytesPerRow = loadLE32(b, 44);
        f.secondaryBytesPerRow = loadLE32(b, 48);
        f.firstSection = loadLE32(b, 52);
        f.secondSection = loadLE32(b, 56);
        f.colour = {fromCode<WireColourPrimaries>(b[60]), fromCode<WireTransferFunction>(b[61]),
                    fromCode<WireYCbCrMatrix>(b[62]), fromCode<WireChromaLocation>(b[63])};
        f.sequence = loadLE64(b, 64);
        f.stamps = {loadLE64(b, 72), loadLE64(b, 80), loadLE64(b, 88), loadLE64(b, 96), loadLE64(b, 104), loadLE64(b, 112)};
        f.speedTest = loadLE32(b, 120);
        return f;
    }

    /// Writes all 128 bytes; only after validation, so every length fits its field.
    void store(std::span<std::uint8_t> b) const {
        // Clearing first gives the bytes that no field covers, 15 and 124 to 127, a defined value
        // of zero whatever the buffer held before.
        std::fill(b.begin(), b.begin() + 128, 0);
        std::copy(FrameHeader::magic.begin(), FrameHeader::magic.end(), b.begin());
        storeLE16(b, 4, 1);
        // This may exceed 128 when an extension record follows. The record's bytes are not written
        // here; FrameHeader::write adds them afterwards.
        storeLE16(b, 6, static_cast<std::uint16_t>(headerLength));
        b[8] = contentKind;
        b[9] = codec;
        b[10] = layout;
        b[11] = parameterSetCount;
        b[12] = unitLengthSize;
        b[13] = stripeIndex;
        b[14] = stripeCount;
        storeLE32(b, 16, flags);
        storeLE32(b, 20, captureGeneration);
        storeLE32(b, 24, connectionGeneration);
        storeLE32(b, 28, width);
        storeLE32(b, 32, height);
        storeLE32(b, 36, firstRow);
        storeLE32(b, 40, rowCount);
        storeLE32(b, 44, primaryBytesPerRow);
        storeLE32(b, 48, secondaryBytesPerRow);
        // The cast loses nothing, because validation keeps the header and both sections together
        // below 2^32.
        storeLE32(b, 52, static_cast<std::uint32_t>(firstSection));
        storeLE32(b, 56, static_cast<std::uint32_t>(secondSection));
        b[60] = static_cast<std::uint8_t>(colour.primaries);
        b[61] = static_cast<std::uint8_t>(colour.transfer);
        b[62] = static_cast<std::uint8_t>(colour.matrix);
        b[63] = static_cast<std::uint8_t>(colour.chromaLocation);
        storeLE64(b, 64, sequence);
        storeLE64(b, 72, stamps.displayed);
        storeLE64(b, 80, stamps.captured);
        storeLE64(b, 88, stamps.admitted);
        storeLE64(b, 96, stamps.locked);
        storeLE64(b, 104, stamps.packed);
        storeLE64(b, 112, stamps.sendStarted);
        storeLE32(b, 120, speedTest);
    }

    // The lower limit of 2 rules out empty pictures, and the upper limit bounds the row and plane
    // arithmetic that follows in the validators.
    bool rasterInBounds() const noexcept {
        return width >= 2 && width <= FrameHeader::maximumRasterDimension && height >= 2 &&
               height <= FrameHeader::maximumRasterDimension;
    }

    /// A raw picture's stripe: NV12 or BGRA rows, whole frames standing alone.
    FrameContent rawContent(bool standsAlone, bool carriesSets) const {
        // The order of the checks decides which fault is reported when several fields are wrong.
        // It also lets later checks rely on earlier ones, such as the stride check on a bounded
        // width.
        if (codec != 1) fault(FrameHeaderFault::codec(codec));
        if (layout != 1 && layout != 2) fault(FrameHeaderFault::pixelLayout(layout));
        const bool nv12 = layout == 1;
        if (!rasterInBounds() || (nv12 && (width % 2 != 0 || height % 2 != 0))) fault(FrameHeaderFault::raster());
        // The sum is taken in 64 bits so that a huge firstRow cannot wrap past the height test.
        // For height 1080, stripe 1 of 2 with firstRow 540 and rowCount 540 ends exactly at 1080
        // and passes. NV12 rows must be even because one chroma row serves two luma rows.
        if (stripeCount < 1 || stripeCount > FrameHeader::maximumStripes || stripeIndex >= stripeCount ||
            rowCount == 0 || std::uint64_t{firstRow} + rowCount > height ||
            (stripeCount == 1 && rowCount != height) || (nv12 && (firstRow % 2 != 0 || rowCount % 2 != 0))) {
            fault(FrameHeaderFault::stripe());
        }
        if (parameterSetCount != 0 || unitLengthSize != 0) fault(FrameHeaderFault::compressedFields());
        // A raw picture must have its stands-alone bit set, as it depends on no earlier frame, and
        // it has no parameter sets to announce.
        if (!standsAlone || carriesSets) fault(FrameHeaderFault::flags());
        const std::uint64_t w = width;
        const auto within = [](std::uint64_t v, std::uint64_t low) {
            return v >= low && v <= low + FrameHeader::maximumBytesPerRowPadding;
        };
        // A row may be padded up to a fixed limit but never be shorter than its pixels. At width
        // 1920, both NV12 planes need at least 1920 bytes, since interleaved chroma has half the
        // samples at two bytes each; BGRA needs 7680 and must state no second stride.
        if (nv12 ? !(within(primaryBytesPerRow, w) && within(secondaryBytesPerRow, w))
                 : !(within(primaryBytesPerRow, 4 * w) && secondaryBytesPerRow == 0)) {
            fault(FrameHeaderFault::bytesPerRow());
        }
        const std::uint64_t secondRows = nv12 ? rowCount / 2 : 0;
        // Lengths must equal stride times rows exactly. An NV12 picture of 1080 rows with strides
        // of 1920 needs 2,073,600 bytes of luma and 1,036,800 of chroma.
        if (firstSection != std::uint64_t{primaryBytesPerRow} * rowCount ||
            secondSection != std::uint64_t{secondaryBytesPerRow} * secondRows) {
            fault(FrameHeaderFault::sectionLength());
        }
        FrameContent content;
        content.value = RawPicture{static_cast<WirePixelLayout>(layout), width, height,
                                   FrameStripe{stripeIndex, stripeCount, firstRow, rowCount},
                                   primaryBytesPerRow, secondaryBytesPerRow, colour};
        return content;
    }

    /// A compressed picture: its parameter sets with a frame that stands alone.
    FrameContent compressedContent(bool standsAlone, bool carriesSets) const {
        // Unlike raw pictures, compressed ones may have odd dimensions: the raster check below
        // tests the range alone.
        if (codec != 2 && codec != 3) fault(FrameHeaderFault::codec(codec));
        if (layout != 1) fault(FrameHeaderFault::pixelLayout(layout));
        if (!rasterInBounds()) fault(FrameHeaderFault::raster());
        if (stripeIndex != 0 || stripeCount != 1 || firstRow != 0 || rowCount != height) fault(FrameHeaderFault::stripe());
        if (primaryBytesPerRow != 0 || secondaryBytesPerRow != 0) fault(FrameHeaderFault::bytesPerRow());
        if (unitLengthSize != 1 && unitLengthSize != 2 && unitLengthSize != 4) fault(FrameHeaderFault::compressedFields());
        // The two flags must agree: a compressed frame that stands alone brings its parameter
        // sets, and one that does not must leave them out.
        if (carriesSets != standsAlone) fault(FrameHeaderFault::flags());
        // Three bytes is the smallest possible set, a 2-byte length and one byte of data, so two
        // sets need a first section of at least 6. This is a bound on the length alone; the
        // section's contents are not seen here.
        if (carriesSets ? (parameterSetCount < 1 || parameterSetCount > FrameHeader::maximumParameterSets ||
                           firstSection < 3u * parameterSetCount)
                        : (parameterSetCount != 0 || firstSection != 0)) {
            fault(FrameHeaderFault::compressedFields());
        }
        // An access unit cannot be empty, even when parameter sets are present.
        if (secondSection == 0) fault(FrameHeaderFault::sectionLength());
        FrameContent content;
        content.value = CompressedPicture{static_cast<WireCodec>(codec), width, height, unitLengthSize,
                                          parameterSetCount, static_cast<std::uint32_t>(firstSection),
                                          static_cast<std::uint32_t>(secondSection), colour};
        return content;
    }

    /// A speed test's filler: nothing but its length.
    FrameContent speedTestContent(bool carriesSets) const {
        // Any field that means something for a picture must be zero, and stripeCount must be the 1
        // that flatten fills in. A test without filler bytes is refused too.
        if (codec != 0 || layout != 0 || width != 0 || height != 0 || stripeIndex != 0 || firstRow != 0 ||
            rowCount != 0 || primaryBytesPerRow != 0 || secondaryBytesPerRow != 0 || parameterSetCount != 0 ||
            unitLengthSize != 0 || secondSection != 0 || stripeCount != 1 || firstSection == 0) {
            fault(FrameHeaderFault::speedTestFields());
        }
        if (carriesSets) fault(FrameHeaderFault::flags());
        FrameContent content;
        content.value = SpeedTestPayload{speedTest, static_cast<std::uint32_t>(firstSection)};
        return content;
    }

    /// A tile update: its descriptor and band lengths within what the grid can hold.
    FrameContent tileContent(bool carriesSets) const {
        if (codec != 4) fault(FrameHeaderFault::codec(codec));
        if (layout != 3) fault(FrameHeaderFault::pixelLayout(layout));
        if (!rasterInBounds()) fault(FrameHeaderFault::raster());
        if (stripeIndex != 0 || stripeCount != 1 || firstRow != 0 || rowCount != height) fault(FrameHeaderFault::stripe());
        if (primaryBytesPerRow != 0 || secondaryBytesPerRow != 0) fault(FrameHeaderFault::bytesPerRow());
        if (parameterSetCount != 0 || unitLengthSize != 0) fault(FrameHeaderFault::compressedFields());
        if (carriesSets) fault(FrameHeaderFault::flags());
        // The grid is built only once the raster has passed its bounds, so its block and bitmap
        // counts come from a valid size.
        const WireTileGrid grid(width, height);
        const std::uint64_t b = grid.bitmapBytes();
        std::uint64_t bands = 0;
        // Recovers the band count, which has no header field of its own, from the descriptor
        // length. With a 20-byte bitmap the accepted lengths are 40, 44, 48 and 52 for 1 to 4
        // bands, so 44 means two; any other length leaves bands at 0.
        for (std::uint64_t k = 1; k <= 4; ++k) {
            if (firstSection == b + 16 + 4 * k) {
                bands = k;
            }
        }
        if (bands == 0) tileFault(TileFault::descriptorLength());
        const std::uint64_t blocks = grid.blockCount();
        // Each band takes at least one byte, and the upper limit grows with the blocks and the
        // bands. For 1000 blocks in two bands the total must lie between 2 and 16,000 + 250 +
        // 2,048 = 18,298 bytes.
        if (secondSection < bands || secondSection > blocks * 16 + blocks / 4 + bands * 1024) {
            tileFault(TileFault::bandLengths());
        }
        FrameContent content;
        content.value = WireTileUpdate{width, height, colour, static_cast<std::uint32_t>(firstSection),
                                       static_cast<std::uint32_t>(secondSection)};
        return content;
    }

    // The shared gate for both directions: it picks the rules by content kind and rebuilds a
    // header from the fields. The result has no tile invalidation, because the flat fields do not
    // hold one.
    FrameHeader validatedHeader(std::int64_t length) const {
        const FrameFlags f{flags};
        const bool standsAlone = f.contains(FrameFlags::standsAlone());
        const bool carriesSets = f.contains(FrameFlags::carriesParameterSets());
        FrameContent content;
        switch (contentKind) {
            case 1: content = rawContent(standsAlone, carriesSets); break;
            case 2: content = compressedContent(standsAlone, carriesSets); break;
            case 3: content = speedTestContent(carriesSets); break;
            case 4: content = tileContent(carriesSets); break;
            default: fault(FrameHeaderFault::contentKind(contentKind));
        }
        // The whole body has to fit a 32-bit length. With a 128-byte header the two sections may
        // total at most 4,294,967,167 bytes.
        if (static_cast<std::uint64_t>(length) + firstSection + secondSection >= (std::uint64_t{1} << 32)) {
            fault(FrameHeaderFault::tooLarge());
        }
        FrameHeader header;
        header.content = content;
        header.sequence = sequence;
        header.captureGeneration = captureGeneration;
        header.connectionGeneration = connectionGeneration;
        header.flags = f;
        header.stamps = stamps;
        return header;
    }
};

// One bit per tile, rounded up to whole bytes: 5 columns by 3 rows are 15 tiles and take 2 bytes.
std::size_t bitmapBytesFor(std::uint16_t columns, std::uint16_t rows) {
    return (std::size_t{columns} * rows + 7) / 8;
}

/// Columns and rows in 1 to 256, and a bitmap of exactly the tiles' bytes with no bit set
/// past the last tile.
void validateInvalidation(std::uint16_t columns, std::uint16_t rows, std::optional<std::span<const std::uint8_t>> bitmap) {
    if (columns < 1 || columns > 256 || rows < 1 || rows > 256) {
        tileFault(TileFault::headerExtension());
    }
    // No bitmap means that every tile is invalid, so the grid size is all there is to check.
    if (!bitmap) {
        return;
    }
    const std::size_t tiles = std::size_t{columns} * rows;
    if (bitmap->size() != bitmapBytesFor(columns, rows)) {
        tileFault(TileFault::headerExtension());
    }
    // Tiles fill a byte from its lowest bit, so the unused bits are the top ones of the last byte.
    // For 15 tiles in 2 bytes one bit is spare, and the shift by 7 leaves just that bit to test.
    const std::size_t spare = bitmap->size() * 8 - tiles;
    if (spare > 0 && (bitmap->back() >> (8 - spare)) != 0) {
        tileFault(TileFault::headerExtension());
    }
}

// A missing or oversized bitmap yields the bare prefix length, which storeRecord takes to mean
// every tile. The length and the stored form therefore agree by going through this one function.
std::size_t recordLength(std::optional<std::span<const std::uint8_t>> bitmap) {
    if (!bitmap || bitmap->size() > WireTileInvalidation::maximumBitmapBytes) {
        return WireTileInvalidation::recordPrefixLength;
    }
    return WireTileInvalidation::recordPrefixLength + bitmap->size();
}

// Does no bounds check, so the caller must provide the full record length from the given offset.
void storeRecord(std::span<std::uint8_t> out, std::size_t at, std::uint16_t columns, std::uint16_t rows,
                 std::optional<std::span<const std::uint8_t>> bitmap) {
    const std::size_t length = recordLength(bitmap);
    const bool every = length == WireTileInvalidation::recordPrefixLength;
    storeLE16(out, at, WireTileInvalidation::recordType);
    // The length counts the whole record, including its type and length fields; the decoder steps
    // by the same value.
    storeLE16(out, at + 2, static_cast<std::uint16_t>(length));
    storeLE16(out, at + 4, columns);
    storeLE16(out, at + 6, rows);
    out[at + 8] = every ? 1 : 0;
    out[at + 9] = out[at + 10] = out[at + 11] = 0;
    if (!every) {
        std::copy(bitmap->begin(), bitmap->end(), out.begin() + static_cast<std::ptrdiff_t>(at + 12));
    }
}

// The returned view borrows the invalidation's own bytes, so it must not outlive that object or a
// change to its bitmap.
std::optional<std::span<const std::uint8_t>> bitmapView(const WireTileInvalidation& t) {
    if (!t.bitmap) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(*t.bitmap);
}

/// Validates a header for writing: the shared rules, then its tile invalidation.
FrameHeaderFields validatedFields(const FrameHeader& header) {
    FrameHeaderFields fields = FrameHeaderFields::flatten(header);
    // Set before validating, so that the size limit includes the extension record and store later
    // writes the same length.
    fields.headerLength = static_cast<std::int64_t>(header.encodedHeaderLength());
    (void)fields.validatedHeader(fields.headerLength);
    if (header.tileInvalidation) {
        // Tile invalidations are tied to compressed pictures; attaching one to another content
        // kind makes the header unwritable.
        if (!header.content.as<CompressedPicture>()) {
            tileFault(TileFault::headerExtension());
        }
        validateInvalidation(header.tileInvalidation->columns, header.tileInvalidation->rows,
                             bitmapView(*header.tileInvalidation));
    }
    return fields;
}

void checkBuffer(std::size_t needed, std::span<std::uint8_t> out) {
    if (out.size() < needed) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(needed), static_cast<std::int64_t>(out.size()));
    }
}

}  // namespace

std::size_t WireTileInvalidation::encodedLength() const noexcept { return recordLength(bitmapView(*this)); }

// Neither validates nor checks the buffer. FrameHeader::write does both before it calls this.
std::size_t WireTileInvalidation::store(std::span<std::uint8_t> out, std::size_t offset) const {
    storeRecord(out, offset, columns, rows, bitmapView(*this));
    return encodedLength();
}

// Appends a tile record to a video prefix that is already written, patching the two lengths
// instead of encoding the header again. A 5 by 3 grid with its 2-byte bitmap makes a 14-byte
// record, so the header length and the body length both grow by 14. The return value is the new
// prefix size.
std::size_t WireTileInvalidation::stamp(std::uint16_t columns, std::uint16_t rows,
                                        std::optional<std::span<const std::uint8_t>> bitmap,
                                        std::span<std::uint8_t> prefix) {
    checkBuffer(FrameHeader::messagePrefixLength, prefix);
    // Offsets here are 6 more than in the header: byte 14 is its content kind at 8, and byte 12
    // its length at 6.
    if (prefix[14] != 2) {
        fault(FrameHeaderFault::contentKind(prefix[14]));
    }
    // A header that is already longer holds an extension, so stamping the same prefix twice is
    // refused.
    if (loadLE16(prefix, 12) != FrameHeader::encodedLength) {
        tileFault(TileFault::headerExtension());
    }
    validateInvalidation(columns, rows, bitmap);
    const std::size_t length = recordLength(bitmap);
    // The second size check needs the record length, hence its place after the bitmap check.
    // Nothing has been written yet, so a throw up to here leaves the prefix unchanged.
    checkBuffer(FrameHeader::messagePrefixLength + length, prefix);
    storeRecord(prefix, FrameHeader::messagePrefixLength, columns, rows, bitmap);
    storeLE16(prefix, 12, static_cast<std::uint16_t>(FrameHeader::encodedLength + length));
    storeLE32(prefix, 0, loadLE32(prefix, 0) + static_cast<std::uint32_t>(length));
    return FrameHeader::messagePrefixLength + length;
}

std::size_t FrameHeader::encodedHeaderLength() const noexcept {
    return encodedLength + (tileInvalidation ? tileInvalidation->encodedLength() : 0);
}

// Raw pictures and speed tests stand alone by kind, and compressed pictures by their flag. A tile
// update answers false even with the flag set; coversEveryTile reads the flag for that kind.
bool FrameHeader::standsAlone() const noexcept {
    switch (content.value.index()) {
        case 0:
        case 2: return true;
        case 1: return flags.contains(FrameFlags::standsAlone());
        default: return false;
    }
}

bool FrameHeader::coversEveryTile() const noexcept {
    return content.as<WireTileUpdate>() != nullptr && flags.contains(FrameFlags::standsAlone());
}

std::size_t FrameHeader::write(std::span<std::uint8_t> out) const {
    const std::size_t length = encodedHeaderLength();
    checkBuffer(length, out);
    // Validation comes before the first store, so a refused header leaves the buffer as it was.
    const FrameHeaderFields fields = validatedFields(*this);
    fields.store(out);
    if (tileInvalidation) {
        tileInvalidation->store(out, encodedLength);
    }
    return length;
}

std::vector<std::uint8_t> FrameHeader::encoded() const {
    (void)validatedFields(*this);
    // Sized only after validation has passed; write then validates once more on its own.
    std::vector<std::uint8_t> out(encodedHeaderLength());
    write(out);
    return out;
}

std::size_t FrameHeader::writeMessagePrefix(std::span<std::uint8_t> out) const {
    const std::size_t count = messagePrefixByteCount();
    checkBuffer(count, out);
    (void)validatedFields(*this);
    storeLE32(out, 0, static_cast<std::uint32_t>(messageBodyLength()));
    storeLE16(out, 4, kVideoFrameKind);
    // The header starts after the 4-byte length and the 2-byte kind, and write adds the extension
    // record when there is one.
    write(out.subspan(6));
    return count;
}

std::vector<std::uint8_t> FrameHeader::messagePrefix() const {
    (void)validatedFields(*this);
    std::vector<std::uint8_t> out(messagePrefixByteCount());
    writeMessagePrefix(out);
    return out;
}

// Checks just what is special to camera frames, the H.264 codec and the smaller body limit. The
// general field rules are left to validatedHeader, which decode and writeCameraMessagePrefix run
// beforehand.
void FrameHeader::validateAsCameraFrame() const {
    const auto* picture = content.as<CompressedPicture>();
    if (picture == nullptr || picture->codec != WireCodec::h264) {
        fault(FrameHeaderFault::cameraFrame());
    }
    // The camera prefix never carries an extension record, so the body is the fixed header
    // and the two sections.
    const std::uint64_t body = encodedLength + payloadLength();
    if (body > CameraFrame::maximumBodyLength) {
        throw WireError::messageTooLarge(kCameraFrameKind, body, CameraFrame::maximumBodyLength);
    }
}

std::size_t FrameHeader::writeCameraMessagePrefix(std::span<std::uint8_t> out) const {
    checkBuffer(messagePrefixLength, out);
    // The camera prefix is always the fixed header: a tile invalidation is not sent.
    FrameHeader plain = *this;
    // Dropping it from the copy makes the stored header length and the body length those of the
    // fixed header. With it still set, both would count a record that is not written below.
    plain.tileInvalidation.reset();
    const FrameHeaderFields fields = validatedFields(plain);
    plain.validateAsCameraFrame();
    storeLE32(out, 0, static_cast<std::uint32_t>(plain.messageBodyLength()));
    storeLE16(out, 4, kCameraFrameKind);
    fields.store(out.subspan(6));
    return messagePrefixLength;
}

std::array<std::uint8_t, FrameHeader::messagePrefixLength> FrameHeader::cameraMessagePrefix() const {
    std::array<std::uint8_t, messagePrefixLength> out{};
    writeCameraMessagePrefix(out);
    return out;
}

// Reads the fixed 128 bytes and returns the stated header length beside the header. The input need
// not contain the extension area yet, so a caller can decode first, then use that length to find
// where the extension ends and the sections begin.
DecodedFrameHeader FrameHeader::decode(std::span<const std::uint8_t> in) {
    if (in.size() < encodedLength) {
        throw WireError::truncated(static_cast<std::int64_t>(encodedLength), static_cast<std::int64_t>(in.size()));
    }
    if (!std::equal(magic.begin(), magic.end(), in.begin())) {
        fault(FrameHeaderFault::magic());
    }
    const std::uint16_t version = loadLE16(in, 4);
    if (version != 1) {
        fault(FrameHeaderFault::version(version));
    }
    const std::uint16_t length = loadLE16(in, 6);
    // A length above the fixed size is allowed, as it announces extension records; their contents
    // are for decodeTileInvalidation to check.
    if (length < encodedLength || length > maximumEncodedLength) {
        fault(FrameHeaderFault::headerLength(length));
    }
    const FrameHeaderFields fields = FrameHeaderFields::load(in);
    return {fields.validatedHeader(length), length};
}

// Walks the extension area as records of type, length and data. Records of other types are stepped
// over, a second tile record is a fault, and an empty area gives no value.
std::optional<WireTileInvalidation> FrameHeader::decodeTileInvalidation(std::span<const std::uint8_t> area) {
    std::optional<WireTileInvalidation> result;
    std::size_t offset = 0;
    while (offset < area.size()) {
        const std::size_t left = area.size() - offset;
        if (left < 4) {
            tileFault(TileFault::headerExtension());
        }
        const std::uint16_t type = loadLE16(area, offset);
        const std::uint16_t length = loadLE16(area, offset + 2);
        // A minimum of 4 guarantees that the loop moves forward, and the upper limit keeps the
        // record inside the area.
        if (length < 4 || length > left) {
            tileFault(TileFault::headerExtension());
        }
        if (type == WireTileInvalidation::recordType) {
            if (result || length < WireTileInvalidation::recordPrefixLength) {
                tileFault(TileFault::headerExtension());
            }
            const auto record = area.subspan(offset, length);
            const std::uint16_t columns = loadLE16(record, 4);
            const std::uint16_t rows = loadLE16(record, 6);
            // Bit 0 alone selects the every-tile form, which must end right after the prefix;
            // bytes after it would contradict the flag.
            if ((record[8] & 0x01) != 0) {
                if (length != WireTileInvalidation::recordPrefixLength) {
                    tileFault(TileFault::headerExtension());
                }
                validateInvalidation(columns, rows, std::nullopt);
                result = WireTileInvalidation::everyTile(columns, rows);
            } else {
                const auto bitmap = record.subspan(WireTileInvalidation::recordPrefixLength);
                // An empty bitmap fails here, since even a grid of one tile needs one byte. The
                // bytes are then copied, so the result does not depend on the input buffer.
                validateInvalidation(columns, rows, bitmap);
                result = WireTileInvalidation{columns, rows, std::vector<std::uint8_t>(bitmap.begin(), bitmap.end())};
            }
        }
        offset += length;
    }
    return result;
}

}  // namespace ov::wire
