#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::wire {

/// The opaque version token the display gives each item and requests hand back: 1 to 64
/// bytes, never more or fewer, so a held value is always one that can travel. On the wire it
/// is standard Base64 with "=" padding (64 bytes make 88 characters).
class FileVersion {
public:
    static constexpr std::size_t maximumBytes = 64;
    static constexpr std::size_t maximumTextBytes = 88;

    /// None when `bytes` is empty or longer than 64 bytes.
    static std::optional<FileVersion> make(std::span<const std::uint8_t> bytes) noexcept;
    /// Strict standard Base64: padded to a multiple of 4, no line breaks or blanks, and no bits
    /// set behind the last byte, so that a version has exactly one text. None for any other
    /// text and for a decoded length outside 1 to 64.
    static std::optional<FileVersion> fromBase64(std::string_view text) noexcept;

    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), count_}; }
    std::string base64() const;

    friend bool operator==(const FileVersion& a, const FileVersion& b) noexcept {
        return a.count_ == b.count_ && std::equal(a.bytes_.begin(), a.bytes_.begin() + a.count_, b.bytes_.begin());
    }

private:
    FileVersion() = default;
    std::array<std::uint8_t, maximumBytes> bytes_{};
    std::size_t count_ = 0;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::FileVersion> {
    std::size_t operator()(const ov::wire::FileVersion& v) const noexcept {
        const auto b = v.bytes();
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
};
