#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityLevel.h"
#include "core/session/DeviceSettings.h"
#include "core/time/WallClockDate.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>

namespace ov {

enum class InputReadiness { ready, needsPermission };
template <>
struct EnumTokens<InputReadiness> {
    static constexpr std::array<std::string_view, 2> tokens{"ready", "needsPermission"};
};
OV_DECLARE_STORED_ENUM(InputReadiness);

/// The computer's last connection test: when it finished, over which link, what level it found.
struct LastSpeedTest {
    WallClockDate date;
    LinkKind link = LinkKind::unknown;
    QualityLevel level = QualityLevel::low;

    friend bool operator==(const LastSpeedTest&, const LastSpeedTest&) = default;
};

/// What a computer tells a touch display about their session. Sets and maps are ordered
/// containers, so equality and hashing do not depend on the order they were filled in.
struct TouchSessionSettings {
    InputReadiness input = InputReadiness::ready;
    std::set<ConsentFeature> computerSwitches;
    QualityLevel level = QualityLevel::high;
    std::optional<QualityLevel> recommended;
    std::optional<LastSpeedTest> lastTest;
    std::map<QualityLevel, QualityRestriction> restrictions;
    std::map<QualityLevel, QualityNote> notes;
    bool keyboard = false;
    bool plainPencil = false;

    QualityAvailability availability(QualityLevel of) const {
        const auto found = restrictions.find(of);
        return found == restrictions.end() ? QualityAvailability::available() : QualityAvailability::unavailable(found->second);
    }
    /// The recommended level when it is lower than the running one.
    std::optional<QualityLevel> slowConnectionSuggestion() const noexcept {
        if (recommended && *recommended < level) {
            return recommended;
        }
        return std::nullopt;
    }

    friend bool operator==(const TouchSessionSettings&, const TouchSessionSettings&) = default;
};

/// What a touch display asks of its computer: a quality level, or a connection test.
struct TouchDisplayRequest {
    std::optional<QualityLevel> quality; ///< none: `testConnection`

    static constexpr TouchDisplayRequest ofQuality(QualityLevel level) noexcept { return {level}; }
    static constexpr TouchDisplayRequest testConnection() noexcept { return {}; }

    friend constexpr bool operator==(const TouchDisplayRequest&, const TouchDisplayRequest&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::TouchSessionSettings> {
    std::size_t operator()(const ov::TouchSessionSettings& s) const noexcept {
        std::size_t seed = ov::hashValues(ov::toToken(s.input), ov::toToken(s.level), s.recommended.has_value(),
                                          s.lastTest.has_value(), s.keyboard, s.plainPencil);
        for (const auto feature : s.computerSwitches) {
            ov::hashCombine(seed, std::hash<ov::ConsentFeature>{}(feature));
        }
        for (const auto& [level, restriction] : s.restrictions) {
            ov::hashCombine(seed, ov::hashValues(ov::toToken(level), ov::toToken(restriction)));
        }
        for (const auto& [level, note] : s.notes) {
            ov::hashCombine(seed, ov::hashValues(ov::toToken(level), ov::toToken(note)));
        }
        return seed;
    }
};
