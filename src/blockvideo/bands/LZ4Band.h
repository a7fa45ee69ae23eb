#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ov::blockvideo {

/// The byte form of one tile band, shared by both ends of the link: a run of blocks, each either
/// "bv41", its decoded size and its encoded size (u32 little-endian each) and one raw LZ4 block that
/// may refer back into the previous block's decoded output, or "bv4-", a size (u32 little-endian) and
/// that many plain bytes; then the end marker "bv4$". The blocks go through liblz4's block API.
struct LZ4Band {
    LZ4Band() = delete;

    static constexpr std::array<std::uint8_t, 4> compressedMagic{'b', 'v', '4', '1'};
    static constexpr std::array<std::uint8_t, 4> rawMagic{'b', 'v', '4', '-'};
    static constexpr std::array<std::uint8_t, 4> endMagic{'b', 'v', '4', '$'};
    static constexpr std::size_t compressedHeaderLength = 12;
    static constexpr std::size_t rawHeaderLength = 8;
    /// The decoded size of every block the encoder writes but the last.
    static constexpr std::size_t blockSize = 64 * 1024;

    /// Scratch memory `compress` needs.
    static std::size_t scratchSize() noexcept;
    /// The most bytes `compress` can write for a source of that length.
    static std::size_t bound(std::size_t sourceLength) noexcept;
    /// Writes the source as one band; answers the bytes written, 0 when either buffer is empty or
    /// the band does not fit. `scratch` holds at least `scratchSize()` bytes.
    static std::size_t compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                std::span<std::uint8_t> scratch) noexcept;
};

/// Reads one band at a time, handing out its decoded bytes in pieces of the caller's choosing.
///
/// Promises: a band is accepted only when its blocks decode to exactly the bytes asked for and its
/// end marker is its last four bytes; no block may decode to more than the band still owes, so the
/// memory held is bounded by the largest band read (two blocks of it) and reused from band to band.
class LZ4BandReader {
public:
    LZ4BandReader() = default;
    LZ4BandReader(const LZ4BandReader&) = delete;
    LZ4BandReader& operator=(const LZ4BandReader&) = delete;

    /// Begins a band that must decode to `expected` bytes.
    void start(std::span<const std::uint8_t> band, std::size_t expected) noexcept;
    /// The next `count` decoded bytes into `destination` (none: they are dropped); false when the
    /// band is malformed or ends early. After a failure every later call fails.
    bool read(std::uint8_t* destination, std::size_t count) noexcept;
    /// True when every decoded byte was read and the end marker closes the band with nothing after it.
    bool finish() noexcept;

private:
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
    };
    /// Decodes the next block, into `destination` when it has room for all of it (then `produced`
    /// says how much), else into a buffer whose bytes `read` hands out.
    bool nextBlock(std::uint8_t* destination, std::size_t room, std::size_t& produced) noexcept;
    bool reserve(Buffer& buffer, std::size_t size) noexcept;

    std::span<const std::uint8_t> input_;
    std::size_t owed_ = 0; // decoded bytes the band may still produce
    Buffer buffers_[2];
    /// The previous block's decoded bytes, which the next block may refer back into.
    const std::uint8_t* dictionary_ = nullptr;
    std::size_t dictionarySize_ = 0;
    /// Decoded bytes of the current block not yet handed out.
    const std::uint8_t* pending_ = nullptr;
    std::size_t pendingSize_ = 0;
    std::size_t consumed_ = 0;
    bool failed_ = true;
};

} // namespace ov::blockvideo
