#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "wire/control/KeyboardMessages.h"
#include "wire/control/WireQualityLevel.h"
#include "wire/control/WireSpeedTestSummary.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireQualityRestriction : std::uint8_t { linkTooSlow, rawFailedInSession, rawFailedWithDisplay, displayCannotDecode };
enum class WireQualityNote : std::uint8_t { linkMeasuredSlower };

template <>
struct WireTokenTable<WireQualityRestriction> {
    using E = WireQualityRestriction;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::linkTooSlow, "linkTooSlow"}, {E::rawFailedInSession, "rawFailedInSession"},
         {E::rawFailedWithDisplay, "rawFailedWithDisplay"}, {E::displayCannotDecode, "displayCannotDecode"}}};
};
template <>
struct WireTokenTable<WireQualityNote> {
    using E = WireQualityNote;
    static constexpr std::array<std::pair<E, std::string_view>, 1> entries{{{E::linkMeasuredSlower, "linkMeasuredSlower"}}};
};

/// A quality level that is unavailable, and why.
struct WireLevelRestriction {
    WireQualityLevel level = WireQualityLevel::low;
    WireQualityRestriction reason = WireQualityRestriction::linkTooSlow;
    friend constexpr bool operator==(const WireLevelRestriction&, const WireLevelRestriction&) = default;
};

/// A note on a quality level.
struct WireLevelNote {
    WireQualityLevel level = WireQualityLevel::low;
    WireQualityNote note = WireQualityNote::linkMeasuredSlower;
    friend constexpr bool operator==(const WireLevelNote&, const WireLevelNote&) = default;
};

/// How the computer has set the session up on its side: input readiness, sound,
/// microphone and camera switches, the quality level with its recommendation, the last
/// speed test, unavailable levels and notes, and two further switches.
struct SessionSettings {
    static constexpr MessageKind kind = MessageKind::sessionSettings;
    static constexpr std::size_t maximumRestrictions = 4;
    static constexpr std::size_t maximumNotes = 4;

    WireInputReadiness input = WireInputReadiness::needsPermission;
    bool sound = false;
    bool microphone = false;
    bool camera = false;
    WireQualityLevel level = WireQualityLevel::low;
    std::optional<WireQualityLevel> recommended;
    std::optional<WireSpeedTestSummary> lastTest;
    std::vector<WireLevelRestriction> unavailable;
    std::vector<WireLevelNote> notes;
    bool keyboard = false;
    bool plainPencil = false;

    void write(ObjectFields& fields) const;
    /// Elements of "unavailable" and "notes" with an unknown token are dropped and reported.
    static SessionSettings read(FieldReader& reader);
    friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireLevelRestriction> {
    std::size_t operator()(const ov::wire::WireLevelRestriction& r) const noexcept {
        return (static_cast<std::size_t>(r.level) << 8) | static_cast<std::size_t>(r.reason);
    }
};
template <>
struct std::hash<ov::wire::WireLevelNote> {
    std::size_t operator()(const ov::wire::WireLevelNote& n) const noexcept {
        return (static_cast<std::size_t>(n.level) << 8) | static_cast<std::size_t>(n.note);
    }
};
