#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/settings/SettingAddress.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingKey.h"
#include "core/settings/StoredSettingValue.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace ov {

/// The schema version of the stored settings.
struct SettingsSchemaVersion {
    std::int64_t value = 0;

    static const SettingsSchemaVersion current;

    std::string description() const { return std::to_string(value); }

    friend constexpr auto operator<=>(const SettingsSchemaVersion&,
                                      const SettingsSchemaVersion&) = default;
};
inline constexpr SettingsSchemaVersion SettingsSchemaVersion::current{5};

using StoredSettingValues = std::unordered_map<SettingAddress, StoredSettingValue>;
using KnownDisplays = std::unordered_set<InstallationID>;

/// Everything the store holds for the settings.
struct StoredSettings {
    std::optional<SettingsSchemaVersion> schemaVersion;
    StoredSettingValues values;
    /// Displays this machine has known besides those that appear in `values`.
    KnownDisplays knownDisplays;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

/// One step from one schema version to the next.
struct SettingsMigration {
    using Transform =
        std::function<StoredSettingValues(const StoredSettingValues&, const KnownDisplays&)>;

    SettingsSchemaVersion resultingVersion;
    Transform transform;

    StoredSettingValues apply(const StoredSettingValues& values,
                              const KnownDisplays& knownDisplays) const {
        return transform(values, knownDisplays);
    }

    /// Moves values to new keys; a value already at the new address wins over the moved one.
    static SettingsMigration renaming(std::vector<std::pair<SettingKey, SettingKey>> oldToNew,
                                      SettingsSchemaVersion resultingVersion);
    /// Hands global values of the keys to every known display, leaving displays' own values alone.
    /// Nothing moves until some display is known.
    static SettingsMigration copyingToEveryDisplay(std::vector<SettingKey> keys,
                                                   SettingsSchemaVersion resultingVersion);

    static const SettingsMigration& advancedPerDisplay();
    static const SettingsMigration& connectionPerDisplay();
    static const SettingsMigration& shortcutsTab();
    static const SettingsMigration& keepsDisplayPerDisplay();
};

/// What `migrate` did.
struct SettingsMigrationOutcome {
    enum class Kind : std::uint8_t {
        migrated,
        discarded,
        keptForNewerBuild,
        upToDate,
        initialised
    };

    Kind kind = Kind::upToDate;
    /// The stored version for `migrated`, `discarded` and `keptForNewerBuild`.
    std::optional<SettingsSchemaVersion> version;

    static SettingsMigrationOutcome migrated(SettingsSchemaVersion from) {
        return {Kind::migrated, from};
    }
    static SettingsMigrationOutcome discarded(SettingsSchemaVersion from) {
        return {Kind::discarded, from};
    }
    static SettingsMigrationOutcome keptForNewerBuild(SettingsSchemaVersion stored) {
        return {Kind::keptForNewerBuild, stored};
    }
    static SettingsMigrationOutcome upToDate() { return {Kind::upToDate, std::nullopt}; }
    static SettingsMigrationOutcome initialised() { return {Kind::initialised, std::nullopt}; }

    /// Whether the store must write the result back.
    bool needsWrite() const noexcept {
        return kind == Kind::migrated || kind == Kind::discarded || kind == Kind::initialised;
    }

    friend bool operator==(const SettingsMigrationOutcome&,
                           const SettingsMigrationOutcome&) = default;
};

struct SettingsMigrationResult {
    StoredSettings settings;
    SettingsMigrationOutcome outcome;

    friend bool operator==(const SettingsMigrationResult&,
                           const SettingsMigrationResult&) = default;
};

/// Brings stored settings of an older schema to the current one, step by step. Versions it cannot
/// bridge are discarded (every setting takes its default); versions from a newer build are kept
/// untouched.
struct SettingsMigrator {
    SettingsSchemaVersion currentVersion;
    std::vector<SettingsMigration> migrations;
    std::unordered_set<SettingKey> knownKeys;

    /// Known keys default to the keys of every descriptor in the catalogue.
    SettingsMigrator(SettingsSchemaVersion currentVersion,
                     std::vector<SettingsMigration> migrations);
    SettingsMigrator(SettingsSchemaVersion currentVersion,
                     std::vector<SettingsMigration> migrations,
                     std::unordered_set<SettingKey> knownKeys);

    static const SettingsMigrator& standard();

    SettingsMigrationResult migrate(const StoredSettings& stored) const;
    /// The complete chain of steps from a version to the current one; none when a step is missing
    /// or the version needs no migration.
    std::optional<std::vector<SettingsMigration>> chain(SettingsSchemaVersion from) const;

private:
    std::vector<SettingsMigration> existingSteps(SettingsSchemaVersion from) const;
};

/// A group of settings a reset covers.
enum class SettingsReset : std::uint8_t { advancedDefaults, allSettings };
template <> struct EnumTokens<SettingsReset> {
    static constexpr std::array<std::string_view, 2> tokens{"advancedDefaults", "allSettings"};
};
constexpr bool covers(SettingsReset reset, const SettingDescriptor& descriptor) noexcept {
    return reset == SettingsReset::allSettings || descriptor.section == SettingsSection::advanced;
}

/// Stored as a bare integer.
void to_json(nlohmann::json& json, const SettingsSchemaVersion& value);
void from_json(const nlohmann::json& json, SettingsSchemaVersion& value);
OV_DECLARE_STORED_ENUM(SettingsReset);

} // namespace ov

template <> struct std::hash<ov::SettingsSchemaVersion> {
    std::size_t operator()(const ov::SettingsSchemaVersion& v) const noexcept {
        return std::hash<std::int64_t>{}(v.value);
    }
};
template <> struct std::hash<ov::StoredSettings> {
    std::size_t operator()(const ov::StoredSettings& s) const noexcept;
};
template <> struct std::hash<ov::SettingsMigrationOutcome> {
    std::size_t operator()(const ov::SettingsMigrationOutcome& o) const noexcept {
        return static_cast<std::size_t>(o.kind) * 1000003u +
               (o.version ? std::hash<ov::SettingsSchemaVersion>{}(*o.version) : 0);
    }
};
template <> struct std::hash<ov::SettingsMigrationResult> {
    std::size_t operator()(const ov::SettingsMigrationResult& r) const noexcept {
        return ov::hashValues(r.settings, r.outcome);
    }
};
