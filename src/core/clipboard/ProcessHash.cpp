/*
 * Hashes bytes with SipHash-2-4 under a random key drawn once per process. The input goes into the
 * state as eight-byte words, followed by a closing word, and the four state words are then mixed
 * and folded into one. Equal bytes hash alike within a run, but results must not be stored or
 * compared across runs.
 */
#include "core/clipboard/ProcessHash.h"

#include "core/identity/RandomBytes.h"

#include <bit>

namespace ov {
namespace {

// Shifting byte by byte makes the result independent of the machine's byte order and of alignment:
// 01 02 reads as 0x0201. The count must not exceed 8, and 0 gives 0.
std::uint64_t readLittleEndian(const std::uint8_t* bytes, std::size_t count) noexcept {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        value |= std::uint64_t{bytes[index]} << (8 * index);
    }
    return value;
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // The block enters v3 before the two rounds and v0 after them; both steps are part of the
    // algorithm.
    void compress(std::uint64_t block) noexcept {
        v3 ^= block;
        round();
        round();
        v0 ^= block;
    }
};

} // namespace

std::uint64_t sipHash24(const std::array<std::uint8_t, 16>& key, std::span<const std::uint8_t> bytes) noexcept {
    const std::uint64_t k0 = readLittleEndian(key.data(), 8);
    const std::uint64_t k1 = readLittleEndian(key.data() + 8, 8);
    SipState state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                   k1 ^ 0x7465646279746573ULL};
    // For 19 bytes this is 16: two full blocks, with three bytes left for the closing word.
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t offset = 0; offset < whole; offset += 8) {
        state.compress(readLittleEndian(bytes.data() + offset, 8));
    }
    // At most seven bytes are left, so they never reach the top byte, which holds the length
    // modulo 256. This word is compressed even when nothing is left over, so empty input is hashed
    // too.
    const std::uint64_t last = (std::uint64_t{bytes.size() & 0xFF} << 56) |
                               readLittleEndian(bytes.data() + whole, bytes.size() - whole);
    state.compress(last);
    state.v2 ^= 0xFF;
    for (int index = 0; index < 4; ++index) {
        state.round();
    }
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::uint64_t processHash(std::span<const std::uint8_t> bytes) {
    // Drawn on first use; a function-local static is initialised once even under concurrent calls.
    static const std::array<std::uint8_t, 16> key = [] {
        // An exception here would leave the key uninitialised, and the next call would draw again.
        std::array<std::uint8_t, 16> drawn{};
        RandomBytes::fill(drawn.data(), drawn.size());
        return drawn;
    }();
    return sipHash24(key, bytes);
}

} // namespace ov
