/*
 * Packs bytes into a band of chained LZ4 blocks and unpacks such a band piece by piece. `compress`
 * makes one pass over the source, falling back to plain bytes block by block. Reading runs as
 * `start`, then `read` calls, then `finish`; `read` drains the pending block and calls `nextBlock`
 * when it runs dry. Both sides must agree on what the previous block was, because a match may
 * point into it: the encoder tracks it in its LZ4 stream, the reader in `dictionary_`.
 */
#include "blockvideo/bands/LZ4Band.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ov::blockvideo {
namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of `bytes` matters:
// 00 00 01 00 reads as 65536.
std::uint32_t readU32(const std::uint8_t* bytes) noexcept {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void writeU32(std::uint8_t* bytes, std::uint32_t value) noexcept {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

bool hasMagic(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 4>& magic) noexcept {
    return bytes.size() >= 4 && std::equal(magic.begin(), magic.end(), bytes.begin());
}

} // namespace

std::size_t LZ4Band::scratchSize() noexcept { return sizeof(LZ4_stream_t); }

// Rounds the block count up and charges every block the larger of the two headers, which covers
// both block forms. 70000 bytes make two blocks: 70000 + 2 × 12 + 4 = 70028.
std::size_t LZ4Band::bound(std::size_t sourceLength) noexcept {
    const std::size_t blocks = (sourceLength + blockSize - 1) / blockSize;
    return sourceLength + blocks * LZ4Band::compressedHeaderLength + LZ4Band::endMagic.size();
}

std::size_t LZ4Band::compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                              std::span<std::uint8_t> scratch) noexcept {
    if (source.empty() || destination.empty() || scratch.size() < scratchSize()) {
        return 0;
    }
    // LZ4 builds its state in place and answers null for memory that is too small or misaligned,
    // so `scratch` must also be aligned for `LZ4_stream_t`.
    LZ4_stream_t* stream = LZ4_initStream(scratch.data(), scratch.size());
    if (stream == nullptr) {
        return 0;
    }
    std::size_t written = 0;
    std::size_t offset = 0;
    while (offset < source.size()) {
        // An LZ4 match reaches back at most 65535 bytes, less than one full block, so it never
        // passes the block directly before. That is why the reader needs only one block as its
        // dictionary.
        const std::size_t length = std::min(blockSize, source.size() - offset);
        const char* block = reinterpret_cast<const char*>(source.data() + offset);
        const std::size_t room = destination.size() - written;
        int encoded = 0;
        if (room > LZ4Band::compressedHeaderLength + 1) {
            // Worth keeping only when smaller than the plain bytes.
            const std::size_t capacity = std::min(room - LZ4Band::compressedHeaderLength, length - 1);
            // A one-byte block has capacity 0 and goes out plain. An answer of 0 from LZ4 means
            // the result did not fit the capacity, which also leads to the plain form.
            encoded = capacity == 0 ? 0
                                    : LZ4_compress_fast_continue(
                                          stream, block,
                                          reinterpret_cast<char*>(destination.data() + written + LZ4Band::compressedHeaderLength),
                                          static_cast<int>(length), static_cast<int>(capacity), 1);
        }
        if (encoded > 0) {
            std::memcpy(destination.data() + written, LZ4Band::compressedMagic.data(), 4);
            writeU32(destination.data() + written + 4, static_cast<std::uint32_t>(length));
            writeU32(destination.data() + written + 8, static_cast<std::uint32_t>(encoded));
            written += LZ4Band::compressedHeaderLength + static_cast<std::size_t>(encoded);
        } else {
            // Earlier blocks may already be in `destination` when this gives up; after an answer
            // of 0 its contents mean nothing.
            if (room < LZ4Band::rawHeaderLength + length) {
                return 0;
            }
            std::memcpy(destination.data() + written, LZ4Band::rawMagic.data(), 4);
            writeU32(destination.data() + written + 4, static_cast<std::uint32_t>(length));
            std::memcpy(destination.data() + written + LZ4Band::rawHeaderLength, block, length);
            written += LZ4Band::rawHeaderLength + length;
            // A failed attempt leaves the stream unusable; the next block still refers back into this one.
            LZ4_resetStream_fast(stream);
            LZ4_loadDict(stream, block, static_cast<int>(length));
        }
        offset += length;
    }
    if (destination.size() - written < LZ4Band::endMagic.size()) {
        return 0;
    }
    std::memcpy(destination.data() + written, LZ4Band::endMagic.data(), 4);
    return written + LZ4Band::endMagic.size();
}

// Only a view of the band is kept, so its bytes must stay alive until `finish`. The buffers are
// left alone for reuse.
void LZ4BandReader::start(std::span<const std::uint8_t> band, std::size_t expected) noexcept {
    input_ = band;
    owed_ = expected;
    dictionary_ = nullptr;
    dictionarySize_ = 0;
    pending_ = nullptr;
    pendingSize_ = 0;
    consumed_ = 0;
    failed_ = false;
}

// Growing drops the old contents instead of copying them, which works because the buffer passed in
// holds neither the dictionary nor unread bytes.
bool LZ4BandReader::reserve(Buffer& buffer, std::size_t size) noexcept {
    if (buffer.capacity >= size) {
        return true;
    }
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes) {
        return false;
    }
    buffer.bytes = std::move(bytes);
    buffer.capacity = size;
    return true;
}

bool LZ4BandReader::nextBlock(std::uint8_t* destination, std::size_t room, std::size_t& produced) noexcept {
    bool compressed = false;
    std::size_t decoded = 0;
    std::size_t payload = 0;
    std::size_t header = 0;
    if (hasMagic(input_, LZ4Band::compressedMagic) && input_.size() >= LZ4Band::compressedHeaderLength) {
        compressed = true;
        header = LZ4Band::compressedHeaderLength;
        decoded = readU32(input_.data() + 4);
        payload = readU32(input_.data() + 8);
        // The size is cast to `int` for LZ4 below; this limit keeps that cast from overflowing.
        if (decoded > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
            return false;
        }
    } else if (hasMagic(input_, LZ4Band::rawMagic) && input_.size() >= LZ4Band::rawHeaderLength) {
        header = LZ4Band::rawHeaderLength;
        decoded = readU32(input_.data() + 4);
        payload = decoded;
    } else {
        return false;
    }
    // Checked before any memory is reserved, so a forged size cannot demand more than the band
    // still owes. The subtraction cannot wrap, as the branches above made sure the whole header is
    // present.
    if (decoded == 0 || decoded > owed_ || payload == 0 || payload > input_.size() - header) {
        return false;
    }
    // Straight into the caller's memory when the whole block fits there; through a buffer otherwise
    // (never the one holding the dictionary).
    std::uint8_t* target = destination;
    if (destination == nullptr || decoded > room) {
        Buffer& buffer = dictionary_ == buffers_[0].bytes.get() ? buffers_[1] : buffers_[0];
        if (!reserve(buffer, decoded)) {
            return false;
        }
        target = buffer.bytes.get();
    }
    const std::uint8_t* source = input_.data() + header;
    if (compressed) {
        const int result = LZ4_decompress_safe_usingDict(
            reinterpret_cast<const char*>(source), reinterpret_cast<char*>(target), static_cast<int>(payload),
            static_cast<int>(decoded), reinterpret_cast<const char*>(dictionary_), static_cast<int>(dictionarySize_));
        // A shorter result would leave stale bytes at the end of `target`, so only the exact
        // announced size counts.
        if (result < 0 || static_cast<std::size_t>(result) != decoded) {
            return false;
        }
    } else {
        std::memcpy(target, source, decoded);
    }
    input_ = input_.subspan(header + payload);
    owed_ -= decoded;
    // After a direct decode this points into the caller's memory: bytes one `read` delivered must
    // stay in place and unchanged until the next block is decoded, perhaps in a later `read`.
    dictionary_ = target;
    dictionarySize_ = decoded;
    if (target == destination) {
        produced = decoded;
        pending_ = nullptr;
        pendingSize_ = 0;
    } else {
        produced = 0;
        pending_ = target;
        pendingSize_ = decoded;
    }
    consumed_ = 0;
    return true;
}

// With a 120-byte block, `read` of 100 decodes into a buffer and copies 100; a following `read` of
// 50 takes the remaining 20, then asks for a new block with room for 30. On failure, part of
// `destination` may already be written.
bool LZ4BandReader::read(std::uint8_t* destination, std::size_t count) noexcept {
    while (count > 0 && !failed_) {
        if (consumed_ < pendingSize_) {
            const std::size_t piece = std::min(count, pendingSize_ - consumed_);
            if (destination != nullptr) {
                std::memcpy(destination, pending_ + consumed_, piece);
                destination += piece;
            }
            consumed_ += piece;
            count -= piece;
            continue;
        }
        std::size_t produced = 0;
        if (!nextBlock(destination, count, produced)) {
            failed_ = true;
            break;
        }
        if (produced != 0) {
            destination += produced;
            count -= produced;
        }
    }
    return !failed_;
}

bool LZ4BandReader::finish() noexcept {
    if (failed_) {
        return false;
    }
    // Ends the band either way: further calls fail until the next `start`.
    failed_ = true;
    return consumed_ == pendingSize_ && input_.size() == LZ4Band::endMagic.size() && hasMagic(input_, LZ4Band::endMagic);
}

} // namespace ov::blockvideo
