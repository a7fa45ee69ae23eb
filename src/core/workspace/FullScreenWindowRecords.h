/*
 * Value types for remembered full-screen windows, with their equality, JSON conversion and
 * hashing. A list pairs a schema version with its records, and its hash is built from the record
 * hash. A field added to a record joins the equality at once through the defaulted operator, but
 * reaches the hash and the JSON only when it is added there too.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/identity/Identifier.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// A full-screen window the computer took off a display, to be put back when it returns.
struct FullScreenWindowRecord {
    InstallationID display;
    std::uint32_t window = 0;
    std::int32_t process = 0;
    std::int64_t processStart = 0;
    std::string bundleIdentifier;
    std::int64_t order = 0;
    // Empty is a state of its own: it does not equal a frame that is present but all zero.
    std::optional<DesktopRect> evacuatedFrame;

    friend bool operator==(const FullScreenWindowRecord&, const FullScreenWindowRecord&) = default;
};

/// Every remembered full-screen window (the value of "windows.fullScreenRecords"). A list of
/// another schema version keeps its version and reads as empty.
struct FullScreenWindowRecords {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    std::vector<FullScreenWindowRecord> records;

    friend bool operator==(const FullScreenWindowRecords&,
                           const FullScreenWindowRecords&) = default;
};

// The JSON library finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of their types.
void to_json(nlohmann::json& json, const FullScreenWindowRecord& value);
void from_json(const nlohmann::json& json, FullScreenWindowRecord& value);
void to_json(nlohmann::json& json, const FullScreenWindowRecords& value);
void from_json(const nlohmann::json& json, FullScreenWindowRecords& value);

} // namespace ov

template <> struct std::hash<ov::FullScreenWindowRecord> {
    std::size_t operator()(const ov::FullScreenWindowRecord& r) const noexcept {
        // The presence flag goes in beside the frame because an empty frame is hashed as a default
        // rectangle; without the flag, it would feed in the same values as a default rectangle
        // that is present.
        return ov::hashValues(r.display, r.window, r.process, r.processStart, r.bundleIdentifier,
                              r.order, r.evacuatedFrame.has_value(),
                              r.evacuatedFrame.value_or(ov::DesktopRect{}));
    }
};
template <> struct std::hash<ov::FullScreenWindowRecords> {
    std::size_t operator()(const ov::FullScreenWindowRecords& r) const noexcept {
        // An empty list hashes to the hash of its version alone.
        std::size_t seed = std::hash<std::int64_t>{}(r.schemaVersion);
        for (const auto& record : r.records) {
            ov::hashCombine(seed, std::hash<ov::FullScreenWindowRecord>{}(record));
        }
        return seed;
    }
};
