#include "blockvideo/bc7/BC7Block.h"

#include "blockvideo/bc7/BlockTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace ov::blockvideo {
namespace {

__extension__ typedef unsigned __int128 BlockBits;

struct ModeLayout {
    std::uint8_t subsets;
    std::uint8_t partitionBits;
    std::uint8_t rotationBits;
    std::uint8_t selectorBits;
    std::uint8_t colourBits;
    std::uint8_t alphaBits;
    std::uint8_t endpointPBits;
    std::uint8_t sharedPBits;
    std::uint8_t indexBits;
    std::uint8_t secondaryBits;
};

constexpr ModeLayout modeLayouts[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

/// Where each field of a mode's block starts, in bits from the first. Every mode fills the 128 bits.
struct ModeFields {
    unsigned partition;
    unsigned rotation;
    unsigned selector;
    unsigned colour;
    unsigned alpha;
    unsigned pBits;
    unsigned primary;
    unsigned secondary;
    unsigned end;
};

constexpr ModeFields fieldsOf(unsigned mode) {
    const ModeLayout& layout = modeLayouts[mode];
    const unsigned endpoints = 2U * layout.subsets;
    ModeFields fields{};
    unsigned at = mode + 1;
    fields.partition = at;
    at += layout.partitionBits;
    fields.rotation = at;
    at += layout.rotationBits;
    fields.selector = at;
    at += layout.selectorBits;
    fields.colour = at;
    at += 3 * endpoints * layout.colourBits;
    fields.alpha = at;
    at += endpoints * layout.alphaBits;
    fields.pBits = at;
    at += layout.endpointPBits * endpoints + layout.sharedPBits * layout.subsets;
    // Each subset's anchor pixel carries one index bit fewer.
    fields.primary = at;
    at += 16 * layout.indexBits - layout.subsets;
    fields.secondary = at;
    at += layout.secondaryBits != 0 ? 16 * layout.secondaryBits - 1 : 0;
    fields.end = at;
    return fields;
}

static_assert(fieldsOf(0).end == 128 && fieldsOf(1).end == 128 && fieldsOf(2).end == 128 && fieldsOf(3).end == 128 &&
              fieldsOf(4).end == 128 && fieldsOf(5).end == 128 && fieldsOf(6).end == 128 && fieldsOf(7).end == 128);

inline BlockBits loadBits(const std::uint8_t* block) noexcept {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, block, 8);
    std::memcpy(&high, block + 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
        low = std::byteswap(low);
        high = std::byteswap(high);
    }
    return (BlockBits(high) << 64) | low;
}

/// `width` bits (at most 63) starting `offset` bits into the block.
inline std::uint64_t field(BlockBits bits, unsigned offset, unsigned width) noexcept {
    return static_cast<std::uint64_t>(bits >> offset) & ((std::uint64_t{1} << width) - 1U);
}

/// Widens an endpoint of `Bits` bits (4 to 8) to 8 by repeating its high bits below it.
template <unsigned Bits>
inline unsigned widen(unsigned value) noexcept {
    value <<= 8 - Bits;
    return value | (value >> Bits);
}

/// Puts back the zero top bit an anchor pixel's index leaves out, at bit `position` of the index run.
inline std::uint64_t insertZeroBit(std::uint64_t indices, unsigned position) noexcept {
    const std::uint64_t below = indices & ((std::uint64_t{1} << position) - 1U);
    return ((indices >> position) << (position + 1)) | below;
}

/// Byte positions of red, green, blue and alpha in a packed little-endian pixel.
struct ChannelShifts {
    unsigned shift[4];
};
constexpr ChannelShifts rgbaShifts{{0, 8, 16, 24}};
constexpr ChannelShifts bgraShifts{{16, 8, 0, 24}};

// Two palette entries at once: four 16-bit lanes a pixel, one a channel in the pixel's byte order.
typedef std::uint16_t PairLanes __attribute__((vector_size(16)));
typedef std::uint8_t PairBytes __attribute__((vector_size(8)));

/// The interpolation weights of `Bits`-bit indices, two entries to a vector.
template <unsigned Bits>
struct PairWeights {
    static constexpr unsigned entries = 1U << Bits;
    PairLanes pair[entries / 2];
};

template <unsigned Bits>
PairWeights<Bits> pairWeightsOf(const std::uint8_t* weights) {
    PairWeights<Bits> out{};
    for (unsigned i = 0; i < PairWeights<Bits>::entries; ++i) {
        for (unsigned lane = 0; lane < 4; ++lane) {
            out.pair[i / 2][4 * (i % 2) + lane] = weights[i];
        }
    }
    return out;
}

// The format's weight tables are constants, set before any of these is made.
const PairWeights<2> pairWeights2 = pairWeightsOf<2>(BlockTables::weights2.data());
const PairWeights<3> pairWeights3 = pairWeightsOf<3>(BlockTables::weights3.data());
const PairWeights<4> pairWeights4 = pairWeightsOf<4>(BlockTables::weights4.data());

/// Each two-subset shape as two bits a pixel (pixel p at bits 2p and 2p + 1), as three-subset shapes
/// are given: every multi-subset mode finds a pixel's palette row the same way.
std::array<std::uint32_t, 64> twoSubsetRowsOf(const std::array<std::uint16_t, 64>& shapes) {
    std::array<std::uint32_t, 64> rows{};
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            rows[shape] |= static_cast<std::uint32_t>((shapes[shape] >> pixel) & 1U) << (2 * pixel);
        }
    }
    return rows;
}

const std::array<std::uint32_t, 64> twoSubsetRows = twoSubsetRowsOf(BlockTables::twoSubsetPartitions);

template <unsigned Bits>
inline const PairWeights<Bits>& pairWeights() noexcept {
    if constexpr (Bits == 2) {
        return pairWeights2;
    } else if constexpr (Bits == 3) {
        return pairWeights3;
    } else {
        return pairWeights4;
    }
}

/// The 2^Bits packed pixels between two endpoints given as four channel values in the packed pixel's
/// byte order (least significant first), each `(64 - w) × low + w × high + 32) / 64`, or-ed with `extra`.
template <unsigned Bits>
inline void interpolatePalette(const unsigned (&low)[4], const unsigned (&high)[4], std::uint32_t extra,
                               std::uint32_t* palette) noexcept {
    const PairLanes lows = {static_cast<std::uint16_t>(low[0]), static_cast<std::uint16_t>(low[1]),
                            static_cast<std::uint16_t>(low[2]), static_cast<std::uint16_t>(low[3]),
                            static_cast<std::uint16_t>(low[0]), static_cast<std::uint16_t>(low[1]),
                            static_cast<std::uint16_t>(low[2]), static_cast<std::uint16_t>(low[3])};
    const PairLanes highs = {static_cast<std::uint16_t>(high[0]), static_cast<std::uint16_t>(high[1]),
                             static_cast<std::uint16_t>(high[2]), static_cast<std::uint16_t>(high[3]),
                             static_cast<std::uint16_t>(high[0]), static_cast<std::uint16_t>(high[1]),
                             static_cast<std::uint16_t>(high[2]), static_cast<std::uint16_t>(high[3])};
    const auto& weights = pairWeights<Bits>();
#pragma GCC unroll 8
    for (unsigned pair = 0; pair < PairWeights<Bits>::entries / 2; ++pair) {
        const PairLanes w = weights.pair[pair];
        const PairLanes mixed = ((64 - w) * lows + w * highs + 32) >> 6;
        const PairBytes bytes = __builtin_convertvector(mixed, PairBytes);
        std::uint32_t two[2];
        std::memcpy(two, &bytes, sizeof two);
        if constexpr (std::endian::native == std::endian::big) {
            two[0] = std::byteswap(two[0]);
            two[1] = std::byteswap(two[1]);
        }
        palette[2 * pair] = two[0] | extra;
        palette[2 * pair + 1] = two[1] | extra;
    }
}

/// Four channel values put at the byte places `Order` gives them.
template <const ChannelShifts& Order>
inline void placeChannels(const unsigned* channels, unsigned (&placed)[4]) noexcept {
#pragma GCC unroll 4
    for (unsigned channel = 0; channel < 4; ++channel) {
        placed[Order.shift[channel] / 8] = channels[channel];
    }
}

/// The endpoints of a mode's block, widened to 8 bits a channel (alpha 255 where the mode has none).
template <unsigned Mode>
struct Endpoints {
    static constexpr ModeLayout layout = modeLayouts[Mode];
    static constexpr ModeFields fields = fieldsOf(Mode);
    static constexpr unsigned count = 2U * layout.subsets;
    static constexpr unsigned pBit = layout.endpointPBits + layout.sharedPBits;
    static constexpr unsigned colourBits = layout.colourBits + pBit;
    static constexpr unsigned alphaBits = layout.alphaBits == 0 ? 0 : layout.alphaBits + layout.endpointPBits;

    unsigned value[count][4];

    explicit Endpoints(BlockBits bits) noexcept {
#pragma GCC unroll 6
        for (unsigned e = 0; e < count; ++e) {
            unsigned p = 0;
            if constexpr (layout.endpointPBits != 0) {
                p = static_cast<unsigned>(field(bits, fields.pBits + e, 1));
            } else if constexpr (layout.sharedPBits != 0) {
                p = static_cast<unsigned>(field(bits, fields.pBits + e / 2, 1));
            }
#pragma GCC unroll 3
            for (unsigned channel = 0; channel < 3; ++channel) {
                auto raw = static_cast<unsigned>(field(bits, fields.colour + (channel * count + e) * layout.colourBits,
                                                       layout.colourBits));
                if constexpr (pBit != 0) {
                    raw = (raw << 1) | p;
                }
                value[e][channel] = widen<colourBits>(raw);
            }
            if constexpr (layout.alphaBits != 0) {
                auto raw = static_cast<unsigned>(field(bits, fields.alpha + e * layout.alphaBits, layout.alphaBits));
                if constexpr (layout.endpointPBits != 0) {
                    raw = (raw << 1) | p;
                }
                value[e][3] = widen<alphaBits>(raw);
            } else {
                value[e][3] = 255;
            }
        }
    }
};

/// Modes with one index set (0 to 3, 6, 7). Each subset's colours are interpolated once per index
/// value into a palette; every pixel is one look-up at its subset's row and its own index, read at a
/// fixed width once the anchors' missing top bits are put back. The byte order is fixed at compile
/// time, so the channels land at their places without a look-up.
template <unsigned Mode, const ChannelShifts& Order>
void decodeSingleSet(BlockBits bits, std::uint32_t* out, std::uint32_t opaqueBits) noexcept {
    using Ends = Endpoints<Mode>;
    constexpr ModeLayout layout = Ends::layout;
    constexpr ModeFields fields = Ends::fields;
    constexpr unsigned indexBits = layout.indexBits;
    constexpr unsigned entries = 1U << indexBits;
    const Ends ends(bits);

    const auto partition = static_cast<unsigned>(field(bits, fields.partition, layout.partitionBits));
    std::uint64_t indices = field(bits, fields.primary, 16 * indexBits - layout.subsets);
    indices = insertZeroBit(indices, indexBits - 1);
    std::uint32_t subsetOf = 0; // two bits a pixel: the palette row
    if constexpr (layout.subsets == 2) {
        const unsigned anchor = BlockTables::twoSubsetAnchors[partition];
        indices = insertZeroBit(indices, anchor * indexBits + indexBits - 1);
        subsetOf = twoSubsetRows[partition];
    } else if constexpr (layout.subsets == 3) {
        const unsigned second = BlockTables::threeSubsetSecondAnchors[partition];
        const unsigned third = BlockTables::threeSubsetThirdAnchors[partition];
        indices = insertZeroBit(indices, std::min(second, third) * indexBits + indexBits - 1);
        indices = insertZeroBit(indices, std::max(second, third) * indexBits + indexBits - 1);
        subsetOf = BlockTables::threeSubsetPartitions[partition];
    }

    std::uint32_t palette[layout.subsets * entries];
#pragma GCC unroll 3
    for (unsigned subset = 0; subset < layout.subsets; ++subset) {
        unsigned low[4];
        unsigned high[4];
        placeChannels<Order>(ends.value[2 * subset], low);
        placeChannels<Order>(ends.value[2 * subset + 1], high);
        interpolatePalette<indexBits>(low, high, opaqueBits, palette + subset * entries);
    }
#pragma GCC unroll 16
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        const auto index = static_cast<unsigned>(indices >> (pixel * indexBits)) & (entries - 1U);
        const unsigned row = layout.subsets == 1 ? 0U : (subsetOf >> (2 * pixel)) & 3U;
        out[pixel] = palette[row * entries + index];
    }
}

/// The byte places of `Order` after a rotation that swaps alpha with channel `Rotation` - 1.
template <const ChannelShifts& Order, unsigned Rotation>
constexpr ChannelShifts rotatedShifts() {
    ChannelShifts shifts = Order;
    if (Rotation != 0) {
        std::swap(shifts.shift[Rotation - 1], shifts.shift[3]);
    }
    return shifts;
}

/// Modes 4 and 5: colour and alpha each from their own index set, `ColourBits` and `AlphaBits` wide;
/// the rotation swaps alpha with one colour channel after interpolation.
template <unsigned ColourBits, unsigned AlphaBits, const ChannelShifts& Order, unsigned Rotation>
void joinSets(const unsigned (&ends)[2][4], std::uint64_t colourIndices, std::uint64_t alphaIndices,
              std::uint32_t* out, std::uint32_t opaqueBits) noexcept {
    static constexpr ChannelShifts rotated = rotatedShifts<Order, Rotation>();
    constexpr const unsigned (&shifts)[4] = rotated.shift;
    constexpr unsigned colourEntries = 1U << ColourBits;
    constexpr unsigned alphaEntries = 1U << AlphaBits;
    // The colour palette leaves the alpha byte (after rotation) zero, the alpha palette the others.
    unsigned low[4] = {};
    unsigned high[4] = {};
    for (unsigned channel = 0; channel < 3; ++channel) {
        low[shifts[channel] / 8] = ends[0][channel];
        high[shifts[channel] / 8] = ends[1][channel];
    }
    std::uint32_t colours[colourEntries];
    interpolatePalette<ColourBits>(low, high, opaqueBits, colours);
    unsigned alphaOnlyLow[4] = {};
    unsigned alphaOnlyHigh[4] = {};
    alphaOnlyLow[shifts[3] / 8] = ends[0][3];
    alphaOnlyHigh[shifts[3] / 8] = ends[1][3];
    std::uint32_t alphas[alphaEntries];
    interpolatePalette<AlphaBits>(alphaOnlyLow, alphaOnlyHigh, 0, alphas);
#pragma GCC unroll 16
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        out[pixel] = colours[static_cast<unsigned>(colourIndices >> (pixel * ColourBits)) & (colourEntries - 1U)] |
                     alphas[static_cast<unsigned>(alphaIndices >> (pixel * AlphaBits)) & (alphaEntries - 1U)];
    }
}

/// The colour and alpha sets joined under the block's rotation, fixed at compile time in each case.
template <unsigned ColourBits, unsigned AlphaBits, const ChannelShifts& Order>
inline void joinRotated(const unsigned (&ends)[2][4], std::uint64_t colourIndices, std::uint64_t alphaIndices,
                        unsigned rotation, std::uint32_t* out, std::uint32_t opaqueBits) noexcept {
    switch (rotation) {
    case 0:
        joinSets<ColourBits, AlphaBits, Order, 0>(ends, colourIndices, alphaIndices, out, opaqueBits);
        break;
    case 1:
        joinSets<ColourBits, AlphaBits, Order, 1>(ends, colourIndices, alphaIndices, out, opaqueBits);
        break;
    case 2:
        joinSets<ColourBits, AlphaBits, Order, 2>(ends, colourIndices, alphaIndices, out, opaqueBits);
        break;
    default:
        joinSets<ColourBits, AlphaBits, Order, 3>(ends, colourIndices, alphaIndices, out, opaqueBits);
        break;
    }
}

template <unsigned Mode, const ChannelShifts& Order>
void decodeTwoSets(BlockBits bits, std::uint32_t* out, std::uint32_t opaqueBits) noexcept {
    using Ends = Endpoints<Mode>;
    constexpr ModeLayout layout = Ends::layout;
    constexpr ModeFields fields = Ends::fields;
    const Ends ends(bits);
    const auto rotation = static_cast<unsigned>(field(bits, fields.rotation, layout.rotationBits));
    const std::uint64_t primary =
        insertZeroBit(field(bits, fields.primary, 16 * layout.indexBits - 1), layout.indexBits - 1);
    const std::uint64_t secondary =
        insertZeroBit(field(bits, fields.secondary, 16 * layout.secondaryBits - 1), layout.secondaryBits - 1);
    if constexpr (layout.selectorBits != 0) {
        // The selector swaps the sets: colour from the wider one, alpha from the narrower.
        if (field(bits, fields.selector, 1) != 0) {
            joinRotated<layout.secondaryBits, layout.indexBits, Order>(ends.value, secondary, primary, rotation, out,
                                                                       opaqueBits);
            return;
        }
    }
    joinRotated<layout.indexBits, layout.secondaryBits, Order>(ends.value, primary, secondary, rotation, out, opaqueBits);
}

using ModeDecoder = void (*)(BlockBits, std::uint32_t*, std::uint32_t) noexcept;

template <const ChannelShifts& Order>
constexpr ModeDecoder modeDecoders[8] = {decodeSingleSet<0, Order>, decodeSingleSet<1, Order>, decodeSingleSet<2, Order>,
                                         decodeSingleSet<3, Order>, decodeTwoSets<4, Order>,   decodeTwoSets<5, Order>,
                                         decodeSingleSet<6, Order>, decodeSingleSet<7, Order>};

/// Decodes into 16 packed pixels: one call into the decoder of the block's mode, whose every field
/// sits at a width and place fixed by the mode.
template <const ChannelShifts& Order>
void decodePacked(const std::uint8_t* block, std::uint32_t* out, bool opaque) noexcept {
    const std::uint32_t opaqueBits = opaque ? 0xFFU << Order.shift[3] : 0;
    const std::uint8_t first = block[0];
    if (first == 0) {
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            out[pixel] = opaqueBits;
        }
        return;
    }
    modeDecoders<Order>[std::countr_zero(first)](loadBits(block), out, opaqueBits);
}

/// Writes packed pixels as bytes, least significant first.
inline void storePixels(const std::uint32_t* packed, std::uint8_t* bytes, unsigned count = 16) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, packed, count * 4);
    } else {
        for (unsigned i = 0; i < count; ++i) {
            for (unsigned b = 0; b < 4; ++b) {
                bytes[4 * i + b] = static_cast<std::uint8_t>(packed[i] >> (8 * b));
            }
        }
    }
}

/// Blocks row by row, `across` a row and `down` rows, into a picture at `origin`.
template <const ChannelShifts& Order>
void decodeRun(const std::uint8_t* block, int across, int down, std::uint8_t* origin, std::size_t stride,
               bool opaque) noexcept {
    for (int row = 0; row < down; ++row) {
        std::uint8_t* line = origin + static_cast<std::size_t>(row) * 4 * stride;
        for (int column = 0; column < across; ++column) {
            std::uint32_t packed[16];
            decodePacked<Order>(block, packed, opaque);
            std::uint8_t* at = line + static_cast<std::size_t>(column) * 16;
            for (unsigned r = 0; r < 4; ++r) {
                storePixels(packed + 4 * r, at + r * stride, 4);
            }
            block += BC7Block::byteCount;
        }
    }
}

} // namespace

int BC7Block::mode(const std::uint8_t* block) noexcept {
    return block[0] == 0 ? -1 : std::countr_zero(block[0]);
}

void BC7Block::decode(const std::uint8_t* block, std::uint8_t* pixels) noexcept {
    std::uint32_t packed[16];
    decodePacked<rgbaShifts>(block, packed, false);
    storePixels(packed, pixels);
}

void BC7Block::decodeInto(const std::uint8_t* block, std::uint8_t* origin, std::size_t stride, PixelOrder order,
                          bool opaque) noexcept {
    if (order == PixelOrder::bgra) {
        decodeRun<bgraShifts>(block, 1, 1, origin, stride, opaque);
    } else {
        decodeRun<rgbaShifts>(block, 1, 1, origin, stride, opaque);
    }
}

void BC7Block::decodeBlocks(std::span<const std::uint8_t> blocks, int across, int down, std::uint8_t* origin,
                            std::size_t stride, PixelOrder order, bool opaque) noexcept {
    if (order == PixelOrder::bgra) {
        decodeRun<bgraShifts>(blocks.data(), across, down, origin, stride, opaque);
    } else {
        decodeRun<rgbaShifts>(blocks.data(), across, down, origin, stride, opaque);
    }
}

} // namespace ov::blockvideo
