#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// A 128-bit universally unique identifier. The text form is the standard 36-character
/// 8-4-4-4-12 layout with upper-case hexadecimal digits; parsing also accepts lower case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() noexcept = default;
    constexpr explicit Uuid(const Bytes& bytes) noexcept : bytes_(bytes) {}

    /// A fresh random (version 4) UUID from the system's secure random source.
    static Uuid random();
    /// Parses the standard text form; none for any other text.
    static std::optional<Uuid> fromString(std::string_view text);

    constexpr const Bytes& bytes() const noexcept { return bytes_; }
    std::string uuidString() const;

    constexpr auto operator<=>(const Uuid&) const noexcept = default;

private:
    Bytes bytes_{};
};

} // namespace ov

template <>
struct std::hash<ov::Uuid> {
    std::size_t operator()(const ov::Uuid& uuid) const noexcept {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, uuid.bytes().data(), 8);
        std::memcpy(&low, uuid.bytes().data() + 8, 8);
        return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ULL));
    }
};
