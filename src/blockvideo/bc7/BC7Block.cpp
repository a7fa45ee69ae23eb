#include "blockvideo/bc7/BC7Block.h"

#include "blockvideo/bc7/BlockTables.h"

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

class BitReader {
public:
    explicit BitReader(const std::uint8_t* block) noexcept {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, block, 8);
        std::memcpy(&high, block + 8, 8);
        if constexpr (std::endian::native == std::endian::big) {
            low = std::byteswap(low);
            high = std::byteswap(high);
        }
        bits_ = (BlockBits(high) << 64) | low;
    }
    void skip(unsigned count) noexcept { bits_ >>= count; }
    unsigned read(unsigned count) noexcept {
        const unsigned value = static_cast<unsigned>(bits_) & ((1U << count) - 1U);
        bits_ >>= count;
        return value;
    }

private:
    BlockBits bits_ = 0;
};

/// Widens an endpoint of `bits` bits (5 to 8) to 8 by repeating its high bits below it.
inline unsigned widen(unsigned value, unsigned bits) noexcept {
    value <<= 8 - bits;
    return value | (value >> bits);
}

inline const std::uint8_t* weightsFor(unsigned bits) noexcept {
    return bits == 2 ? BlockTables::weights2.data() : bits == 3 ? BlockTables::weights3.data()
                                                                 : BlockTables::weights4.data();
}

inline unsigned interpolate(unsigned low, unsigned high, unsigned weight) noexcept {
    return ((64 - weight) * low + weight * high + 32) >> 6;
}

/// Byte positions of red, green, blue and alpha in a packed little-endian pixel.
struct ChannelShifts {
    unsigned shift[4];
};
constexpr ChannelShifts rgbaShifts{{0, 8, 16, 24}};
constexpr ChannelShifts bgraShifts{{16, 8, 0, 24}};

/// Decodes into 16 packed pixels. Each subset's colours are interpolated once per index value into a
/// small palette, and every pixel is one palette look-up; for the modes with a second index set, colour
/// and alpha come from two palettes whose entries occupy different bytes and are joined with an or.
void decodePacked(const std::uint8_t* block, std::uint32_t* out, const ChannelShifts& order, bool opaque) noexcept {
    const std::uint32_t opaqueBits = opaque ? 0xFFU << order.shift[3] : 0;
    const std::uint8_t first = block[0];
    if (first == 0) {
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            out[pixel] = opaqueBits;
        }
        return;
    }
    const unsigned mode = static_cast<unsigned>(std::countr_zero(first));
    const ModeLayout& layout = modeLayouts[mode];
    BitReader reader(block);
    reader.skip(mode + 1);
    const unsigned partition = reader.read(layout.partitionBits);
    const unsigned rotation = reader.read(layout.rotationBits);
    const unsigned selector = reader.read(layout.selectorBits);

    const unsigned endpoints = 2U * layout.subsets;
    unsigned ends[6][4];
    for (unsigned channel = 0; channel < 3; ++channel) {
        for (unsigned e = 0; e < endpoints; ++e) {
            ends[e][channel] = reader.read(layout.colourBits);
        }
    }
    for (unsigned e = 0; e < endpoints; ++e) {
        ends[e][3] = layout.alphaBits != 0 ? reader.read(layout.alphaBits) : 255U;
    }
    unsigned colourBits = layout.colourBits;
    unsigned alphaBits = layout.alphaBits;
    if (layout.endpointPBits != 0) {
        for (unsigned e = 0; e < endpoints; ++e) {
            const unsigned p = reader.read(1);
            for (unsigned channel = 0; channel < 3; ++channel) {
                ends[e][channel] = (ends[e][channel] << 1) | p;
            }
            if (alphaBits != 0) {
                ends[e][3] = (ends[e][3] << 1) | p;
            }
        }
        ++colourBits;
        if (alphaBits != 0) {
            ++alphaBits;
        }
    } else if (layout.sharedPBits != 0) {
        for (unsigned subset = 0; subset < layout.subsets; ++subset) {
            const unsigned p = reader.read(1);
            for (unsigned e = 2 * subset; e < 2 * subset + 2; ++e) {
                for (unsigned channel = 0; channel < 3; ++channel) {
                    ends[e][channel] = (ends[e][channel] << 1) | p;
                }
            }
        }
        ++colourBits;
    }
    for (unsigned e = 0; e < endpoints; ++e) {
        for (unsigned channel = 0; channel < 3; ++channel) {
            ends[e][channel] = widen(ends[e][channel], colourBits);
        }
        if (alphaBits != 0) {
            ends[e][3] = widen(ends[e][3], alphaBits);
        }
    }

    // Subset of every pixel, and the anchors that carry one index bit fewer.
    std::uint32_t subsets = 0; // two bits a pixel
    unsigned anchorMask = 1;   // pixel 0 anchors the first subset
    if (layout.subsets == 2) {
        const unsigned shape = BlockTables::twoSubsetPartitions[partition];
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            subsets |= ((shape >> pixel) & 1U) << (2 * pixel);
        }
        anchorMask |= 1U << BlockTables::twoSubsetAnchors[partition];
    } else if (layout.subsets == 3) {
        subsets = BlockTables::threeSubsetPartitions[partition];
        anchorMask |= 1U << BlockTables::threeSubsetSecondAnchors[partition];
        anchorMask |= 1U << BlockTables::threeSubsetThirdAnchors[partition];
    }

    unsigned primary[16];
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        primary[pixel] = reader.read(layout.indexBits - ((anchorMask >> pixel) & 1U));
    }

    if (layout.secondaryBits == 0) {
        // One index set: a palette of whole pixels per subset.
        const unsigned entries = 1U << layout.indexBits;
        const std::uint8_t* weights = weightsFor(layout.indexBits);
        std::uint32_t palette[3][16];
        for (unsigned subset = 0; subset < layout.subsets; ++subset) {
            const unsigned* low = ends[2 * subset];
            const unsigned* high = ends[2 * subset + 1];
            for (unsigned i = 0; i < entries; ++i) {
                const unsigned w = weights[i];
                palette[subset][i] = interpolate(low[0], high[0], w) << order.shift[0] |
                                     interpolate(low[1], high[1], w) << order.shift[1] |
                                     interpolate(low[2], high[2], w) << order.shift[2] |
                                     interpolate(low[3], high[3], w) << order.shift[3] | opaqueBits;
            }
        }
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            out[pixel] = palette[(subsets >> (2 * pixel)) & 3U][primary[pixel]];
        }
        return;
    }

    unsigned secondary[16];
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        secondary[pixel] = reader.read(layout.secondaryBits - (pixel == 0 ? 1U : 0U));
    }
    // Modes 4 and 5: colour and alpha each from their own index set; the selector swaps the sets and
    // the rotation swaps alpha with one colour channel after interpolation.
    const bool swapSets = selector != 0;
    const unsigned colourIndexBits = swapSets ? layout.secondaryBits : layout.indexBits;
    const unsigned alphaIndexBits = swapSets ? layout.indexBits : layout.secondaryBits;
    const unsigned* colourIndices = swapSets ? secondary : primary;
    const unsigned* alphaIndices = swapSets ? primary : secondary;
    unsigned shifts[4] = {order.shift[0], order.shift[1], order.shift[2], order.shift[3]};
    if (rotation != 0) {
        std::swap(shifts[rotation - 1], shifts[3]);
    }
    const unsigned* low = ends[0];
    const unsigned* high = ends[1];
    std::uint32_t colours[8];
    std::uint32_t alphas[8];
    const std::uint8_t* colourWeights = weightsFor(colourIndexBits);
    for (unsigned i = 0; i < (1U << colourIndexBits); ++i) {
        const unsigned w = colourWeights[i];
        colours[i] = interpolate(low[0], high[0], w) << shifts[0] | interpolate(low[1], high[1], w) << shifts[1] |
                     interpolate(low[2], high[2], w) << shifts[2];
    }
    const std::uint8_t* alphaWeights = weightsFor(alphaIndexBits);
    for (unsigned i = 0; i < (1U << alphaIndexBits); ++i) {
        alphas[i] = interpolate(low[3], high[3], alphaWeights[i]) << shifts[3];
    }
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        out[pixel] = colours[colourIndices[pixel]] | alphas[alphaIndices[pixel]] | opaqueBits;
    }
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

} // namespace

int BC7Block::mode(const std::uint8_t* block) noexcept {
    return block[0] == 0 ? -1 : std::countr_zero(block[0]);
}

void BC7Block::decode(const std::uint8_t* block, std::uint8_t* pixels) noexcept {
    std::uint32_t packed[16];
    decodePacked(block, packed, rgbaShifts, false);
    storePixels(packed, pixels);
}

void BC7Block::decodeInto(const std::uint8_t* block, std::uint8_t* origin, std::size_t stride, PixelOrder order,
                          bool opaque) noexcept {
    std::uint32_t packed[16];
    decodePacked(block, packed, order == PixelOrder::bgra ? bgraShifts : rgbaShifts, opaque);
    for (unsigned row = 0; row < 4; ++row) {
        storePixels(packed + 4 * row, origin + row * stride, 4);
    }
}

void BC7Block::decodeBlocks(std::span<const std::uint8_t> blocks, int across, int down, std::uint8_t* origin,
                            std::size_t stride, PixelOrder order, bool opaque) noexcept {
    const std::uint8_t* block = blocks.data();
    for (int row = 0; row < down; ++row) {
        std::uint8_t* line = origin + static_cast<std::size_t>(row) * 4 * stride;
        for (int column = 0; column < across; ++column) {
            decodeInto(block, line + static_cast<std::size_t>(column) * 16, stride, order, opaque);
            block += byteCount;
        }
    }
}

} // namespace ov::blockvideo
