/*
 * Holds what is remembered about windows moved off a display, and sums up in coarse buckets how
 * putting them back went. Records are plain values; the functions declared here turn them into
 * JSON and back, and the list adds a schema version that decides whether its records are read at
 * all. A summary keeps no exact number, since counting() turns each one into a bucket first.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/identity/Identifier.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// A window the computer moved off a display, remembered so it can go back when the display
/// returns.
struct WindowReturnRecord {
    InstallationID display;
    std::uint32_t window = 0;
    std::int32_t process = 0;
    // The system may give a process number out again once its process has ended, so the start time
    // tells this owner from a later process with the same number.
    std::int64_t processStart = 0;
    std::string bundleIdentifier;
    DesktopRect frame;
    DesktopRect displayFrame;
    // The one field that is read with readOptionalKey, so a record may lack it.
    std::optional<DesktopRect> evacuatedFrame;
    WallClockDate rememberedAt;

    // A new field is compared here by itself, but has to be added by hand to the hash below and to
    // to_json and from_json.
    friend bool operator==(const WindowReturnRecord&, const WindowReturnRecord&) = default;
};

/// The stored list of window return records (the value of "windows.returnRecords"). A list of
/// another schema version keeps its version and reads as empty.
struct WindowReturnRecords {
    // Raising this makes lists stored under the old number read as empty, because
    // readVersionedList takes the records only when the versions are equal.
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    std::vector<WindowReturnRecord> records;

    friend bool operator==(const WindowReturnRecords&, const WindowReturnRecords&) = default;
};

/// A count of windows as analytics reports it.
enum class WindowCountBucket : std::uint8_t { none, one, upToFive, upToTwenty, moreThanTwenty };
template <> struct EnumTokens<WindowCountBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"none", "one", "upToFive", "upToTwenty",
                                                            "moreThanTwenty"};
};
// The limits are tested from the smallest up, so each test needs only its upper end: -3 and 0 give
// none, 1 gives one, 2 and 5 give upToFive, 6 and 20 give upToTwenty, 21 gives moreThanTwenty.
constexpr WindowCountBucket windowCountBucket(std::int64_t count) noexcept {
    if (count <= 0) {
        return WindowCountBucket::none;
    }
    if (count == 1) {
        return WindowCountBucket::one;
    }
    if (count <= 5) {
        return WindowCountBucket::upToFive;
    }
    if (count <= 20) {
        return WindowCountBucket::upToTwenty;
    }
    return WindowCountBucket::moreThanTwenty;
}

/// How many ordinary and full-screen windows one return put back or left where they were.
struct WindowReturnSummary {
    WindowCountBucket returned = WindowCountBucket::none;
    WindowCountBucket leftAlone = WindowCountBucket::none;
    WindowCountBucket fullScreenReturned = WindowCountBucket::none;
    WindowCountBucket fullScreenLeftAlone = WindowCountBucket::none;

    // The four arguments share one type, so swapped ones still compile. counting(3, 0, 1, 25)
    // gives upToFive, none, one and moreThanTwenty.
    static constexpr WindowReturnSummary counting(std::int64_t returned, std::int64_t leftAlone,
                                                  std::int64_t fullScreenReturned,
                                                  std::int64_t fullScreenLeftAlone) noexcept {
        return {windowCountBucket(returned), windowCountBucket(leftAlone),
                windowCountBucket(fullScreenReturned), windowCountBucket(fullScreenLeftAlone)};
    }

    friend constexpr bool operator==(const WindowReturnSummary&,
                                     const WindowReturnSummary&) = default;
};

void to_json(nlohmann::json& json, const WindowReturnRecord& value);
void from_json(const nlohmann::json& json, WindowReturnRecord& value);
void to_json(nlohmann::json& json, const WindowReturnRecords& value);
void from_json(const nlohmann::json& json, WindowReturnRecords& value);

} // namespace ov

template <> struct std::hash<ov::WindowReturnRecord> {
    std::size_t operator()(const ov::WindowReturnRecord& r) const noexcept {
        // The has_value flag keeps a missing evacuatedFrame apart from one equal to a default
        // DesktopRect; with value_or alone both would feed in the same values.
        return ov::hashValues(r.display, r.window, r.process, r.processStart, r.bundleIdentifier,
                              r.frame, r.displayFrame, r.evacuatedFrame.has_value(),
                              r.evacuatedFrame.value_or(ov::DesktopRect{}), r.rememberedAt);
    }
};
template <> struct std::hash<ov::WindowReturnRecords> {
    std::size_t operator()(const ov::WindowReturnRecords& r) const noexcept {
        // The version goes in first because equality compares it too: two empty lists of different
        // versions are not equal.
        std::size_t seed = std::hash<std::int64_t>{}(r.schemaVersion);
        for (const auto& record : r.records) {
            ov::hashCombine(seed, std::hash<ov::WindowReturnRecord>{}(record));
        }
        return seed;
    }
};
template <> struct std::hash<ov::WindowReturnSummary> {
    std::size_t operator()(const ov::WindowReturnSummary& s) const noexcept {
        return ov::hashValues(s.returned, s.leftAlone, s.fullScreenReturned, s.fullScreenLeftAlone);
    }
};
