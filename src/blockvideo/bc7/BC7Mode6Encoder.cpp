/*
 * Packs a 4×4 square of pixels into one mode-6 block by choosing two end colours and giving each
 * pixel the closest of sixteen shades between them. encodePicture cuts a picture into such squares
 * and passes them to encode one at a time. encode rounds the ends to what a block can store before
 * it matches pixels, so the errors it compares are those of the stored colours. The fields go out
 * through one running bit position, so the order of the writes is the block's layout.
 */
#include "blockvideo/bc7/BC7Mode6Encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ov::blockvideo {
namespace {

// Entries s and 15 - s add up to 64 (9 and 55, 30 and 34), which lets encode swap the ends without
// changing a shade. The values must stay equal to BlockTables::weights4.
constexpr std::array<int, 16> shadeWeights{0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

/// An endpoint as the block stores it: seven bits a channel and one p-bit shared by the four.
struct Endpoint {
    std::array<int, 4> high{};
    int p = 0;

    int value(int channel) const noexcept { return (high[static_cast<std::size_t>(channel)] << 1) | p; }
};

// Tries both values of the shared p-bit and keeps the smaller summed error, with 0 winning a tie.
// For 255, 255, 255, 254 the errors are 3 and 1, so p is 1 and the last channel becomes 255.
Endpoint quantized(const std::array<int, 4>& target) noexcept {
    Endpoint best;
    int bestError = -1;
    for (int p = 0; p < 2; ++p) {
        Endpoint candidate;
        candidate.p = p;
        int error = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            // The clamp matters for a target of 255 with p = 0: (255 + 1) / 2 is 128, which does
            // not fit seven bits.
            candidate.high[c] = std::clamp((target[c] - p + 1) / 2, 0, 127);
            error += std::abs(candidate.value(static_cast<int>(c)) - target[c]);
        }
        if (bestError < 0 || error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

// Adding 32, half of 64, rounds to nearest: from 0 to 255 at weight 21 gives 5387 >> 6 = 84.
int shade(int a, int b, int weight) noexcept { return ((64 - weight) * a + weight * b + 32) >> 6; }

/// Appends bits to a 128-bit block, least significant first.
class Mode6BlockWriter {
public:
    // put sets bits and never clears one, so the block has to start as zeros.
    explicit Mode6BlockWriter(std::uint8_t* block) : block_(block) { std::fill(block_, block_ + 16, std::uint8_t{0}); }
    void put(unsigned value, int count) noexcept {
        for (int i = 0; i < count; ++i, ++position_) {
            if ((value >> i) & 1U) {
                block_[position_ / 8] = static_cast<std::uint8_t>(block_[position_ / 8] | (1U << (position_ % 8)));
            }
        }
    }

private:
    std::uint8_t* block_;
    int position_ = 0;
};

} // namespace

void BC7Mode6Encoder::encode(const std::uint8_t* pixels, std::uint8_t* block) noexcept {
    // The two pixels farthest apart are the ends: a block of two colours, or a ramp, lies on the
    // line between them.
    std::size_t first = 0;
    std::size_t second = 0;
    int farthest = -1;
    for (std::size_t i = 0; i < 16; ++i) {
        // Starting at j = i compares pixel 0 with itself first, so a flat block ends with both
        // ends on pixel 0.
        for (std::size_t j = i; j < 16; ++j) {
            int distance = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                const int d = int{pixels[i * 4 + c]} - int{pixels[j * 4 + c]};
                distance += d * d;
            }
            if (distance > farthest) {
                farthest = distance;
                first = i;
                second = j;
            }
        }
    }
    std::array<int, 4> low{};
    std::array<int, 4> high{};
    for (std::size_t c = 0; c < 4; ++c) {
        low[c] = pixels[first * 4 + c];
        high[c] = pixels[second * 4 + c];
    }
    Endpoint e0 = quantized(low);
    Endpoint e1 = quantized(high);
    std::array<unsigned, 16> indices{};
    for (int i = 0; i < 16; ++i) {
        int bestError = -1;
        for (unsigned s = 0; s < 16; ++s) {
            int error = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = shade(e0.value(c), e1.value(c), shadeWeights[s]) - pixels[i * 4 + c];
                error += d * d;
            }
            // Strictly smaller keeps the lowest index on a tie; a flat block, whose shades are all
            // equal, gets index 0 everywhere.
            if (bestError < 0 || error < bestError) {
                bestError = error;
                indices[static_cast<std::size_t>(i)] = s;
            }
        }
    }
    // The first pixel's index is stored without its top bit: swap the ends when it needs it.
    if (indices[0] >= 8) {
        std::swap(e0, e1);
        for (auto& index : indices) {
            // Index 12 becomes 3: weight 51 towards the old second end is weight 13 towards the
            // new one, the same shade.
            index = 15 - index;
        }
    }
    Mode6BlockWriter bits(block);
    // Six zero bits and then a one name mode 6.
    bits.put(1U << 6, 7);
    for (std::size_t c = 0; c < 4; ++c) {
        bits.put(static_cast<unsigned>(e0.high[c]), 7);
        bits.put(static_cast<unsigned>(e1.high[c]), 7);
    }
    bits.put(static_cast<unsigned>(e0.p), 1);
    bits.put(static_cast<unsigned>(e1.p), 1);
    bits.put(indices[0], 3);
    for (std::size_t i = 1; i < 16; ++i) {
        // 7 mode bits, 56 endpoint bits, 2 p-bits, 3 bits for pixel 0 and 15 × 4 here fill exactly
        // 128.
        bits.put(indices[i], 4);
    }
}

std::vector<std::uint8_t> BC7Mode6Encoder::encodePicture(std::span<const std::uint8_t> pixels, int width, int height,
                                                         std::size_t stride) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Rounds up, so a width of 5 takes two blocks, the second repeating column 4 in its last three
    // columns.
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(across) * static_cast<std::size_t>(down) * 16);
    std::array<std::uint8_t, 64> square{};
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            for (int y = 0; y < 4; ++y) {
                const auto row = static_cast<std::size_t>(std::min(by * 4 + y, height - 1));
                for (int x = 0; x < 4; ++x) {
                    const auto column = static_cast<std::size_t>(std::min(bx * 4 + x, width - 1));
                    std::copy_n(pixels.data() + row * stride + column * 4, 4,
                                square.data() + static_cast<std::size_t>(y * 4 + x) * 4);
                }
            }
            encode(square.data(), blocks.data() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(across) +
                                                   static_cast<std::size_t>(bx)) * 16);
        }
    }
    return blocks;
}

} // namespace ov::blockvideo
