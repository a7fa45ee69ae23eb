/*
 * Reads the camera link's binary data with bounds checks, writes its length-prefixed texts and
 * names its errors. The reader keeps one position into bytes it does not own, and each successful
 * read moves it on, so fields must be read in the order they were written. Failures are thrown as
 * `CameraLinkError`, and a reader that has thrown is not rewound.
 */
#include "camera/link/CameraLinkBytes.h"

#include <array>

namespace ov::camera {

namespace {

// Indexed by the enumerator's value, so the names must keep the order and number of
// `CameraLinkError::Case`.
constexpr std::array<const char*, 15> caseNames{
    "unknownSchema", "contractVersion", "unknownKind",  "tooManyEntries", "formatCount",
    "textLength",    "unexpectedKind",  "truncated",    "trailingBytes",  "magic",
    "invalidText",   "invalidToken",    "foreignPrefix", "invalidFormat", "duplicateCamera"};

} // namespace

std::string CameraLinkError::description() const {
    const auto index = static_cast<std::size_t>(which_);
    std::string text = caseNames[index];
    // The cases up to `unexpectedKind` carry a value, so a new case with a value belongs before it
    // and one without belongs after.
    if (index <= static_cast<std::size_t>(Case::unexpectedKind)) {
        text += "(" + std::to_string(value_) + ")";
    }
    return text;
}

const char* CameraLinkError::what() const noexcept { return caseNames[static_cast<std::size_t>(which_)]; }

void LittleEndianWriter::writeText(std::string_view text, std::size_t maximumBytes, bool allowsEmpty) {
    // Checked before anything is appended, so a refused text leaves the buffer as it was. The
    // length is stored in one byte, so `maximumBytes` must not exceed 255.
    if (text.size() > maximumBytes || (text.empty() && !allowsEmpty)) {
        throw CameraLinkError(CameraLinkError::Case::textLength, static_cast<std::int64_t>(text.size()));
    }
    write(static_cast<std::uint8_t>(text.size()));
    writeRaw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::uint8_t LittleEndianReader::readByte() {
    if (remaining() < 1) {
        throw CameraLinkError(CameraLinkError::Case::truncated);
    }
    return bytes_[position_++];
}

std::uint64_t LittleEndianReader::readWidth(int width) {
    if (remaining() < static_cast<std::size_t>(width)) {
        throw CameraLinkError(CameraLinkError::Case::truncated);
    }
    std::uint64_t value = 0;
    for (int index = 0; index < width; ++index) {
        // The byte is widened before the shift because shifts reach 56 bits for a width of 8. The
        // bytes 34 12 read as 0x1234.
        value |= std::uint64_t{bytes_[position_ + static_cast<std::size_t>(index)]} << (8 * index);
    }
    position_ += static_cast<std::size_t>(width);
    return value;
}

std::span<const std::uint8_t> LittleEndianReader::readRaw(std::int64_t count) {
    if (count < 0 || remaining() < static_cast<std::uint64_t>(count)) {
        throw CameraLinkError(CameraLinkError::Case::truncated);
    }
    // The result is a view, not a copy, and is valid only as long as the bytes given to the
    // reader.
    const auto taken = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return taken;
}

Uuid LittleEndianReader::readUUID() {
    const auto raw = readRaw(16);
    Uuid::Bytes bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return Uuid(bytes);
}

std::string LittleEndianReader::readText(std::size_t maximumBytes, bool allowsEmpty) {
    const std::size_t length = readByte();
    if (length > maximumBytes || (length == 0 && !allowsEmpty)) {
        throw CameraLinkError(CameraLinkError::Case::textLength, static_cast<std::int64_t>(length));
    }
    const auto raw = readRaw(static_cast<std::int64_t>(length));
    if (!isValidUtf8(raw)) {
        throw CameraLinkError(CameraLinkError::Case::invalidText);
    }
    return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            // A lead byte from 0xF5 to 0xF7 passes this mask; the range check on the finished code
            // point refuses it.
            point = lead & 0x07;
        } else {
            // A continuation byte without a lead, or a lead from 0xF8 up, ends here.
            return false;
        }
        if (bytes.size() - at < length) {
            return false;
        }
        for (std::size_t index = 1; index < length; ++index) {
            const std::uint8_t next = bytes[at + index];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The table holds the smallest code point that needs each length, which refuses overlong
        // forms: C0 AF decodes to 0x2F, below the 0x80 required for two bytes. ED A0 80 decodes to
        // 0xD800 and is refused as a surrogate.
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace ov::camera
