#pragma once

#include "core/common/EnumTokens.h"

#include <optional>

namespace ov {

/// The quality of a picture stream, ordered by case order. `low`, `medium` and `high` are
/// compressed streams; `highest` is the uncompressed stream.
enum class QualityLevel { low, medium, high, highest };

template <>
struct EnumTokens<QualityLevel> {
    static constexpr std::array<std::string_view, 4> tokens{"low", "medium", "high", "highest"};
};

/// The next lower level; none below `low`.
constexpr std::optional<QualityLevel> lower(QualityLevel level) noexcept {
    if (level == QualityLevel::low) {
        return std::nullopt;
    }
    return static_cast<QualityLevel>(static_cast<int>(level) - 1);
}

/// The next higher level; none above `highest`.
constexpr std::optional<QualityLevel> higher(QualityLevel level) noexcept {
    if (level == QualityLevel::highest) {
        return std::nullopt;
    }
    return static_cast<QualityLevel>(static_cast<int>(level) + 1);
}

constexpr bool isLossless(QualityLevel level) noexcept { return level == QualityLevel::highest; }

OV_DECLARE_STORED_ENUM(QualityLevel);

} // namespace ov
