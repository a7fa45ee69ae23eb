#include "blockvideo/bands/LZ4Band.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ov::blockvideo {
namespace {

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

std::size_t LZ4Band::bound(std::size_t sourceLength) noexcept {
    const std::size_t blocks = (sourceLength + blockSize - 1) / blockSize;
    return sourceLength + blocks * LZ4Band::compressedHeaderLength + LZ4Band::endMagic.size();
}

std::size_t LZ4Band::compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                              std::span<std::uint8_t> scratch) noexcept {
    if (source.empty() || destination.empty() || scratch.size() < scratchSize()) {
        return 0;
    }
    LZ4_stream_t* stream = LZ4_initStream(scratch.data(), scratch.size());
    if (stream == nullptr) {
        return 0;
    }
    std::size_t written = 0;
    std::size_t offset = 0;
    while (offset < source.size()) {
        const std::size_t length = std::min(blockSize, source.size() - offset);
        const char* block = reinterpret_cast<const char*>(source.data() + offset);
        const std::size_t room = destination.size() - written;
        int encoded = 0;
        if (room > LZ4Band::compressedHeaderLength + 1) {
            // Worth keeping only when smaller than the plain bytes.
            const std::size_t capacity = std::min(room - LZ4Band::compressedHeaderLength, length - 1);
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

void LZ4BandReader::start(std::span<const std::uint8_t> band, std::size_t expected) noexcept {
    input_ = band;
    owed_ = expected;
    buffers_[0].size = 0;
    buffers_[1].size = 0;
    current_ = 0;
    hasPrevious_ = false;
    consumed_ = 0;
    failed_ = false;
}

bool LZ4BandReader::reserve(Buffer& buffer, std::size_t size) noexcept {
    if (buffer.capacity >= size) {
        return true;
    }
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes) {
        return false;
    }
    // The other buffer may be the dictionary of the next block, never this one: nothing to keep.
    buffer.bytes = std::move(bytes);
    buffer.capacity = size;
    return true;
}

bool LZ4BandReader::nextBlock() noexcept {
    const int next = hasPrevious_ || buffers_[current_].size != 0 ? 1 - current_ : current_;
    Buffer& previous = buffers_[current_];
    Buffer& target = buffers_[next];
    if (hasMagic(input_, LZ4Band::compressedMagic)) {
        if (input_.size() < LZ4Band::compressedHeaderLength) {
            return false;
        }
        const std::size_t decoded = readU32(input_.data() + 4);
        const std::size_t encoded = readU32(input_.data() + 8);
        if (decoded == 0 || decoded > owed_ || decoded > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE) ||
            encoded == 0 || encoded > input_.size() - LZ4Band::compressedHeaderLength || !reserve(target, decoded)) {
            return false;
        }
        const bool linked = next != current_ && previous.size != 0;
        const int result = LZ4_decompress_safe_usingDict(
            reinterpret_cast<const char*>(input_.data() + LZ4Band::compressedHeaderLength),
            reinterpret_cast<char*>(target.bytes.get()), static_cast<int>(encoded), static_cast<int>(decoded),
            linked ? reinterpret_cast<const char*>(previous.bytes.get()) : nullptr,
            linked ? static_cast<int>(previous.size) : 0);
        if (result < 0 || static_cast<std::size_t>(result) != decoded) {
            return false;
        }
        target.size = decoded;
        input_ = input_.subspan(LZ4Band::compressedHeaderLength + encoded);
    } else if (hasMagic(input_, LZ4Band::rawMagic)) {
        if (input_.size() < LZ4Band::rawHeaderLength) {
            return false;
        }
        const std::size_t size = readU32(input_.data() + 4);
        if (size == 0 || size > owed_ || size > input_.size() - LZ4Band::rawHeaderLength || !reserve(target, size)) {
            return false;
        }
        std::memcpy(target.bytes.get(), input_.data() + LZ4Band::rawHeaderLength, size);
        target.size = size;
        input_ = input_.subspan(LZ4Band::rawHeaderLength + size);
    } else {
        return false;
    }
    owed_ -= target.size;
    hasPrevious_ = true;
    current_ = next;
    consumed_ = 0;
    return true;
}

bool LZ4BandReader::read(std::uint8_t* destination, std::size_t count) noexcept {
    while (count > 0 && !failed_) {
        Buffer& buffer = buffers_[current_];
        if (!hasPrevious_ || consumed_ == buffer.size) {
            if (!nextBlock()) {
                failed_ = true;
                break;
            }
            continue;
        }
        const std::size_t piece = std::min(count, buffer.size - consumed_);
        if (destination != nullptr) {
            std::memcpy(destination, buffer.bytes.get() + consumed_, piece);
            destination += piece;
        }
        consumed_ += piece;
        count -= piece;
    }
    return !failed_;
}

bool LZ4BandReader::finish() noexcept {
    if (failed_) {
        return false;
    }
    failed_ = true;
    const bool drained = !hasPrevious_ || consumed_ == buffers_[current_].size;
    return drained && input_.size() == LZ4Band::endMagic.size() && hasMagic(input_, LZ4Band::endMagic);
}

} // namespace ov::blockvideo
