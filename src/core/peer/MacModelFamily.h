#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace ov {

/// The product family of a peer's hardware, as far as the system tells them apart.
enum class MacModelFamily { iMac, macBookPro, macBookAir, macBook, macMini, macStudio, macPro, other };

template <>
struct EnumTokens<MacModelFamily> {
    static constexpr std::array<std::string_view, 8> tokens{"iMac",    "macBookPro", "macBookAir", "macBook",
                                                            "macMini", "macStudio",  "macPro",     "other"};
};

/// The family's model token (the same text as its case).
constexpr std::string_view modelToken(MacModelFamily family) noexcept { return toToken(family); }

/// The family whose token equals `token` exactly; `other` for any other text or none. Never fails,
/// unlike reading a stored family.
constexpr MacModelFamily macModelFamily(std::optional<std::string_view> token) noexcept {
    if (!token) {
        return MacModelFamily::other;
    }
    return fromToken<MacModelFamily>(*token).value_or(MacModelFamily::other);
}

constexpr bool isPortable(MacModelFamily family) noexcept {
    return family == MacModelFamily::macBookPro || family == MacModelFamily::macBookAir ||
           family == MacModelFamily::macBook;
}

constexpr bool hasBuiltInDisplay(MacModelFamily family) noexcept {
    return family == MacModelFamily::iMac || isPortable(family);
}

OV_DECLARE_STORED_ENUM(MacModelFamily);

} // namespace ov
