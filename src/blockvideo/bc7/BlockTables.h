#pragma once

#include <array>
#include <cstdint>

namespace ov::blockvideo {

/// The constant tables of the BC7 block format as its public description gives them: partition
/// shapes, anchor pixels and interpolation weights. Pixels of a 4×4 block are numbered row by row.
struct BlockTables {
    BlockTables() = delete;

    /// Two-subset shapes: bit p is the subset (0 or 1) of pixel p.
    static const std::array<std::uint16_t, 64> twoSubsetPartitions;
    /// The anchor pixel of the second subset of each two-subset shape.
    static const std::array<std::uint8_t, 64> twoSubsetAnchors;
    /// Three-subset shapes: bits 2p and 2p + 1 hold the subset (0 to 2) of pixel p.
    static const std::array<std::uint32_t, 64> threeSubsetPartitions;
    static const std::array<std::uint8_t, 64> threeSubsetSecondAnchors;
    static const std::array<std::uint8_t, 64> threeSubsetThirdAnchors;
    /// Interpolation weights out of 64 for indices of 2, 3 and 4 bits.
    static const std::array<std::uint8_t, 4> weights2;
    static const std::array<std::uint8_t, 8> weights3;
    static const std::array<std::uint8_t, 16> weights4;
};

} // namespace ov::blockvideo
