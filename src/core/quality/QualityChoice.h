#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/quality/QualityLevel.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace ov {

/// The level the user chose for a display over a link: a level, or whatever is recommended.
class QualityChoice {
public:
    constexpr QualityChoice() noexcept = default; // recommended

    static constexpr QualityChoice recommended() noexcept { return QualityChoice(); }
    static constexpr QualityChoice level(QualityLevel level) noexcept { return QualityChoice(level); }

    constexpr bool isRecommended() const noexcept { return !level_.has_value(); }
    /// The chosen level; none when the choice follows the recommendation.
    constexpr std::optional<QualityLevel> chosenLevel() const noexcept { return level_; }

    /// The level to ask for, given the recommended one.
    constexpr QualityLevel requestedLevel(QualityLevel recommendation) const noexcept {
        return level_.value_or(recommendation);
    }

    friend constexpr bool operator==(const QualityChoice&, const QualityChoice&) = default;

private:
    constexpr explicit QualityChoice(QualityLevel level) noexcept : level_(level) {}

    std::optional<QualityLevel> level_;
};

/// Why a level cannot be used.
enum class QualityRestriction { linkTooSlowForLossless, rawFailedInSession, rawFailedWithDisplay, displayCannotDecode };

template <>
struct EnumTokens<QualityRestriction> {
    static constexpr std::array<std::string_view, 4> tokens{"linkTooSlowForLossless", "rawFailedInSession",
                                                            "rawFailedWithDisplay", "displayCannotDecode"};
};

/// A remark attached to a level that stays available.
enum class QualityNote { linkMeasuredSlower };

template <>
struct EnumTokens<QualityNote> {
    static constexpr std::array<std::string_view, 1> tokens{"linkMeasuredSlower"};
};

/// Whether a level can be used, and if not, why.
class QualityAvailability {
public:
    constexpr QualityAvailability() noexcept = default; // available

    static constexpr QualityAvailability available() noexcept { return QualityAvailability(); }
    static constexpr QualityAvailability unavailable(QualityRestriction restriction) noexcept {
        QualityAvailability availability;
        availability.restriction_ = restriction;
        return availability;
    }

    constexpr bool isAvailable() const noexcept { return !restriction_.has_value(); }
    constexpr std::optional<QualityRestriction> restriction() const noexcept { return restriction_; }

    friend constexpr bool operator==(const QualityAvailability&, const QualityAvailability&) = default;

private:
    std::optional<QualityRestriction> restriction_;
};

/// A suggestion to change level.
struct QualitySuggestion {
    enum class Kind { switchDown, useRecommended };

    Kind kind = Kind::switchDown;
    QualityLevel level = QualityLevel::low;

    static constexpr QualitySuggestion switchDown(QualityLevel to) noexcept { return {Kind::switchDown, to}; }
    static constexpr QualitySuggestion useRecommended(QualityLevel level) noexcept {
        return {Kind::useRecommended, level};
    }

    constexpr QualityLevel suggestedLevel() const noexcept { return level; }

    friend constexpr bool operator==(const QualitySuggestion&, const QualitySuggestion&) = default;
};

/// One text: a level's raw value or "recommended"; any other text is a reading error.
void to_json(nlohmann::json& json, const QualityChoice& value);
void from_json(const nlohmann::json& json, QualityChoice& value);

/// Its raw value; reading also accepts the older "requiresThunderbolt".
void to_json(nlohmann::json& json, QualityRestriction value);
void from_json(const nlohmann::json& json, QualityRestriction& value);

} // namespace ov

template <>
struct std::hash<ov::QualityChoice> {
    std::size_t operator()(const ov::QualityChoice& choice) const noexcept {
        return choice.chosenLevel() ? ov::hashValues(1, *choice.chosenLevel()) : 0;
    }
};

template <>
struct std::hash<ov::QualityAvailability> {
    std::size_t operator()(const ov::QualityAvailability& availability) const noexcept {
        return availability.restriction() ? ov::hashValues(1, *availability.restriction()) : 0;
    }
};

template <>
struct std::hash<ov::QualitySuggestion> {
    std::size_t operator()(const ov::QualitySuggestion& s) const noexcept { return ov::hashValues(s.kind, s.level); }
};
