#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace ov {

/// The product family of a peer's hardware, as far as the system tells them apart.
enum class ComputerModelFamily { iMac, macBookPro, macBookAir, macBook, macMini, macStudio, macPro, other };

template <>
struct EnumTokens<ComputerModelFamily> {
    static constexpr std::array<std::string_view, 8> tokens{"iMac",    "macBookPro", "macBookAir", "macBook",
                                                            "macMini", "macStudio",  "macPro",     "other"};
};

/// The family's model token (the same text as its case).
constexpr std::string_view modelToken(ComputerModelFamily family) noexcept { return toToken(family); }

/// The family whose token equals `token` exactly; `other` for any other text or none. Never fails,
/// unlike reading a stored family.
constexpr ComputerModelFamily computerModelFamily(std::optional<std::string_view> token) noexcept {
    if (!token) {
        return ComputerModelFamily::other;
    }
    return fromToken<ComputerModelFamily>(*token).value_or(ComputerModelFamily::other);
}

constexpr bool isPortable(ComputerModelFamily family) noexcept {
    return family == ComputerModelFamily::macBookPro || family == ComputerModelFamily::macBookAir ||
           family == ComputerModelFamily::macBook;
}

constexpr bool hasBuiltInDisplay(ComputerModelFamily family) noexcept {
    return family == ComputerModelFamily::iMac || isPortable(family);
}

OV_DECLARE_STORED_ENUM(ComputerModelFamily);

} // namespace ov
