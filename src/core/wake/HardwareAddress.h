#pragma once

#include "core/common/StoredFormError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// A six-byte hardware (MAC) address. Its only text form is lower-case hexadecimal pairs joined by
/// colons; reading accepts exactly that form so that stored addresses round-trip byte for byte.
class HardwareAddress {
public:
    static constexpr std::size_t length = 6;

    constexpr HardwareAddress() noexcept = default;
    constexpr explicit HardwareAddress(std::array<std::uint8_t, length> bytes) noexcept : bytes_(bytes) {}

    /// None unless exactly six bytes are given.
    static std::optional<HardwareAddress> fromBytes(std::span<const std::uint8_t> bytes) noexcept;
    /// None unless the text is six two-digit lower-case hexadecimal pieces joined by ":".
    static std::optional<HardwareAddress> fromText(std::string_view text) noexcept;

    constexpr const std::array<std::uint8_t, length>& bytes() const noexcept { return bytes_; }

    /// "00:1b:63:84:45:e6".
    std::string text() const;
    std::string description() const { return text(); }

    /// The five bytes after the first are zero and the first is 0x00 or 0x02: such an address stands
    /// for no real interface.
    bool isHidden() const noexcept;
    /// The lowest bit of the first byte marks a group (multicast or broadcast) address.
    constexpr bool isGroup() const noexcept { return (bytes_[0] & 0x01) != 0; }

    constexpr auto operator<=>(const HardwareAddress&) const noexcept = default;

    nlohmann::json toJson() const;
    /// Throws `StoredFormError` ("not a hardware address") for anything but the text form.
    static HardwareAddress fromJson(const nlohmann::json& json);

private:
    std::array<std::uint8_t, length> bytes_{};
};

} // namespace ov

template <>
struct std::hash<ov::HardwareAddress> {
    std::size_t operator()(const ov::HardwareAddress& address) const noexcept {
        std::uint64_t value = 0;
        for (const auto byte : address.bytes()) {
            value = (value << 8) | byte;
        }
        return std::hash<std::uint64_t>{}(value);
    }
};
