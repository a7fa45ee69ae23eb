#pragma once

#include "core/identity/Uuid.h"

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::camera {

/// The one error of the camera list and helper message readers and writers: its case and, for the
/// first seven cases, the value read or counted.
class CameraLinkError final : public std::exception {
public:
    enum class Case {
        unknownSchema, contractVersion, unknownKind, tooManyEntries, formatCount, textLength, unexpectedKind,
        truncated, trailingBytes, magic, invalidText, invalidToken, foreignPrefix, invalidFormat, duplicateCamera
    };

    explicit CameraLinkError(Case which, std::int64_t value = 0) noexcept : which_(which), value_(value) {}

    Case which() const noexcept { return which_; }
    std::int64_t value() const noexcept { return value_; }
    /// "tooManyEntries(17)", "truncated".
    std::string description() const;
    const char* what() const noexcept override;

    bool operator==(const CameraLinkError& other) const noexcept {
        return which_ == other.which_ && value_ == other.value_;
    }

private:
    Case which_;
    std::int64_t value_;
};

/// Appends little-endian integers, raw bytes and length-prefixed UTF-8 texts.
class LittleEndianWriter {
public:
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    void write(std::uint8_t value) { bytes_.push_back(value); }
    void write(std::uint16_t value) { writeWidth(value, 2); }
    void write(std::int32_t value) { writeWidth(static_cast<std::uint32_t>(value), 4); }
    void write(std::uint32_t value) { writeWidth(value, 4); }
    void write(std::uint64_t value) { writeWidth(value, 8); }
    void writeRaw(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void writeUUID(const Uuid& uuid) { writeRaw(uuid.bytes()); }
    /// Throws `textLength(L)` when the text's L bytes exceed `maximumBytes`, or L is 0 unless allowed.
    void writeText(std::string_view text, std::size_t maximumBytes, bool allowsEmpty);

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t> take() noexcept { return std::move(bytes_); }

private:
    void writeWidth(std::uint64_t value, int width) {
        for (int index = 0; index < width; ++index) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
        }
    }
    std::vector<std::uint8_t> bytes_;
};

/// Reads what `LittleEndianWriter` writes; every read throws `truncated` when the bytes run out.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint8_t readByte();
    std::uint16_t readUInt16() { return static_cast<std::uint16_t>(readWidth(2)); }
    std::int32_t readInt32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(readWidth(4))); }
    std::uint32_t readUInt32() { return static_cast<std::uint32_t>(readWidth(4)); }
    std::uint64_t readUInt64() { return readWidth(8); }
    /// A negative count is `truncated` too.
    std::span<const std::uint8_t> readRaw(std::int64_t count);
    Uuid readUUID();
    /// `textLength(L)` beyond the maximum or when empty is not allowed; `invalidText` for bytes that
    /// are not UTF-8.
    std::string readText(std::size_t maximumBytes, bool allowsEmpty);

    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    bool atEnd() const noexcept { return position_ == bytes_.size(); }

private:
    std::uint64_t readWidth(int width);
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept;

} // namespace ov::camera
