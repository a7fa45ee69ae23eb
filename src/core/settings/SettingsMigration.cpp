/*
 * Brings stored settings from an older schema version to the current one by running a chain of
 * steps, each a function that turns one set of values into the next. SettingsMigrator::migrate
 * first settles the cases that need no steps, then asks chain for exactly one step per missing
 * version and gives up the stored values if there is a gap. The steps run in ascending order
 * because each reads what the one before it produced, and values with unknown keys are erased
 * last. The steps and the standard migrator are function-local statics, built on first use.
 */
#include "core/settings/SettingsMigration.h"

#include "core/common/StoredForm.h"
#include "core/settings/SettingsCatalog.h"

#include <algorithm>
#include <map>

namespace ov {

// The pairs become a look-up table that the returned function owns, so the step can be copied and
// run long after this call has ended.
SettingsMigration
SettingsMigration::renaming(std::vector<std::pair<SettingKey, SettingKey>> oldToNew,
                            SettingsSchemaVersion resultingVersion) {
    std::unordered_map<SettingKey, SettingKey> renames(oldToNew.begin(), oldToNew.end());
    return {resultingVersion, [renames = std::move(renames)](const StoredSettingValues& values,
                                                             const KnownDisplays&) {
                StoredSettingValues result = values;
                // The loop walks the untouched input and edits the copy, since inserting into an
                // unordered map while iterating over it can rehash it and invalidate the iterator.
                for (const auto& [address, unused] : values) {
                    const auto rename = renames.find(address.key);
                    if (rename == renames.end()) {
                        continue;
                    }
                    // Extracting removes the old address in either case. If the new address is
                    // occupied, the extracted value is dropped with its node.
                    auto taken = result.extract(address);
                    if (taken.empty()) {
                        continue;
                    }
                    // A value already at the new address was written by a newer build: it stays.
                    result.try_emplace(address.renamed(rename->second), std::move(taken.mapped()));
                }
                return result;
            }};
}

// Example: key K has the global value 1, display A has its own value 2 and display B has none.
// Afterwards A still has 2, B has 1 and the global entry is gone.
SettingsMigration SettingsMigration::copyingToEveryDisplay(std::vector<SettingKey> keys,
                                                           SettingsSchemaVersion resultingVersion) {
    return {
        resultingVersion,
        [keys = std::move(keys)](const StoredSettingValues& values, const KnownDisplays& known) {
            // A display counts as known if it is in the given set or has any stored value, even
            // under a key this step does not handle.
            KnownDisplays displays = known;
            for (const auto& [address, unused] : values) {
                if (address.display) {
                    displays.insert(*address.display);
                }
            }
            // Global values stay where they are until some display is known.
            if (displays.empty() || keys.empty()) {
                return values;
            }
            StoredSettingValues result = values;
            for (const auto& key : keys) {
                // An address with neither optional part set is the global one, so values stored
                // for a display are not touched here.
                auto global = result.extract(SettingAddress{key, std::nullopt, std::nullopt});
                if (global.empty()) {
                    continue;
                }
                for (const auto& display : displays) {
                    // The value is copied rather than moved because further displays in the loop
                    // need it too.
                    result.try_emplace(SettingAddress{key, display, std::nullopt}, global.mapped());
                }
            }
            return result;
        }};
}

namespace {

std::vector<SettingKey> keys(std::initializer_list<const char*> texts) {
    std::vector<SettingKey> result;
    for (const auto* text : texts) {
        result.emplace_back(text);
    }
    return result;
}

} // namespace

const SettingsMigration& SettingsMigration::advancedPerDisplay() {
    static const auto step =
        copyingToEveryDisplay(keys({"advanced.encoder", "advanced.colour", "advanced.frameRateCap",
                                    "advanced.bitRateLimit", "advanced.lowLatencyMode",
                                    "advanced.preferredLink", "advanced.remembersArrangement"}),
                              SettingsSchemaVersion{2});
    return step;
}

const SettingsMigration& SettingsMigration::connectionPerDisplay() {
    static const auto step = copyingToEveryDisplay(
        keys({"connection.prefersThunderbolt", "connection.allowsNetworkMode"}),
        SettingsSchemaVersion{3});
    return step;
}

const SettingsMigration& SettingsMigration::shortcutsTab() {
    static const auto step = renaming({{SettingKey("general.movesWindowsWithKeys"),
                                        SettingKey("shortcuts.movesWindowsWithKeys")}},
                                      SettingsSchemaVersion{4});
    return step;
}

const SettingsMigration& SettingsMigration::keepsDisplayPerDisplay() {
    static const auto step = copyingToEveryDisplay(keys({"advanced.keepsDisplayWhenDisconnected"}),
                                                   SettingsSchemaVersion{5});
    return step;
}

namespace {

// Built from all(), so a definition without a descriptor does not count as known.
std::unordered_set<SettingKey> catalogueKeys() {
    std::unordered_set<SettingKey> result;
    for (const auto& descriptor : SettingsCatalog::all()) {
        result.insert(descriptor.key);
    }
    return result;
}

} // namespace

SettingsMigrator::SettingsMigrator(SettingsSchemaVersion currentVersion,
                                   std::vector<SettingsMigration> migrations)
    : SettingsMigrator(currentVersion, std::move(migrations), catalogueKeys()) {}

SettingsMigrator::SettingsMigrator(SettingsSchemaVersion currentVersion,
                                   std::vector<SettingsMigration> migrations,
                                   std::unordered_set<SettingKey> knownKeys)
    : currentVersion(currentVersion), migrations(std::move(migrations)),
      knownKeys(std::move(knownKeys)) {}

// Raising SettingsSchemaVersion::current to 6 requires a step resulting in 6 in this list. Without
// it a store at version 5 lacks one step, chain returns none and its values are discarded.
const SettingsMigrator& SettingsMigrator::standard() {
    static const SettingsMigrator migrator(
        SettingsSchemaVersion::current,
        {SettingsMigration::advancedPerDisplay(), SettingsMigration::connectionPerDisplay(),
         SettingsMigration::shortcutsTab(), SettingsMigration::keepsDisplayPerDisplay()});
    return migrator;
}

std::vector<SettingsMigration> SettingsMigrator::existingSteps(SettingsSchemaVersion from) const {
    // The first migration of each resulting version above `from`, in ascending order.
    std::map<std::int64_t, const SettingsMigration*> byVersion;
    for (const auto& migration : migrations) {
        const auto version = migration.resultingVersion;
        if (version > from && version <= currentVersion) {
            // The map sorts by version, so the order of the migrations list matters only between
            // steps with the same version. The pointers stay valid because the list does not
            // change during this const call.
            byVersion.try_emplace(version.value, &migration);
        }
    }
    std::vector<SettingsMigration> steps;
    steps.reserve(byVersion.size());
    for (const auto& [version, migration] : byVersion) {
        steps.push_back(*migration);
    }
    return steps;
}

namespace {

// currentVersion - from, saturating: versions come from a stored file and may be anything.
std::int64_t versionsBetween(SettingsSchemaVersion from, SettingsSchemaVersion to) {
    std::int64_t difference = 0;
    // For example, 5 minus the smallest 64-bit number does not fit. The caller passes from below
    // to, so the overflow can only be upwards and the maximum is the right limit.
    if (__builtin_sub_overflow(to.value, from.value, &difference)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return difference;
}

} // namespace

// With the standard steps for versions 2 to 5, a store at version 3 needs two steps and gets 4 and
// 5. A store at version 0 needs five, more than the four there are, and gets none.
std::optional<std::vector<SettingsMigration>>
SettingsMigrator::chain(SettingsSchemaVersion from) const {
    if (from >= currentVersion) {
        return std::nullopt;
    }
    const auto missing = versionsBetween(from, currentVersion);
    if (missing > static_cast<std::int64_t>(migrations.size())) {
        return std::nullopt;
    }
    auto steps = existingSteps(from);
    // The steps have distinct versions within the range, so an equal count proves that no version
    // is skipped.
    if (static_cast<std::int64_t>(steps.size()) != missing) {
        return std::nullopt;
    }
    return steps;
}

SettingsMigrationResult SettingsMigrator::migrate(const StoredSettings& stored) const {
    // Without a version no step runs and no key is filtered: the values are kept as they are and
    // marked with the current version.
    if (!stored.schemaVersion) {
        return {StoredSettings{currentVersion, stored.values, {}},
                SettingsMigrationOutcome::initialised()};
    }
    const auto version = *stored.schemaVersion;
    if (version == currentVersion) {
        return {stored, SettingsMigrationOutcome::upToDate()};
    }
    if (version > currentVersion) {
        return {stored, SettingsMigrationOutcome::keptForNewerBuild(version)};
    }
    const auto steps = chain(version);
    if (!steps) {
        return {StoredSettings{currentVersion, {}, {}},
                SettingsMigrationOutcome::discarded(version)};
    }
    auto values = stored.values;
    for (const auto& step : *steps) {
        values = step.apply(values, stored.knownDisplays);
    }
    // This must follow the steps, as a renaming step has to find values under old keys that the
    // catalogue no longer lists.
    std::erase_if(values, [&](const auto& entry) { return !knownKeys.contains(entry.first.key); });
    // The known displays serve as input to the steps and are returned empty.
    return {StoredSettings{currentVersion, std::move(values), {}},
            SettingsMigrationOutcome::migrated(version)};
}

void to_json(nlohmann::json& json, const SettingsSchemaVersion& value) {
    json = value.value;
}

void from_json(const nlohmann::json& json, SettingsSchemaVersion& value) {
    value.value = stored::readInt64(json);
}

OV_DEFINE_STORED_ENUM(SettingsReset)

} // namespace ov

std::size_t std::hash<ov::StoredSettings>::operator()(const ov::StoredSettings& s) const noexcept {
    // Adding 1 keeps a version whose hash is 0 apart from no version at all.
    std::size_t seed =
        s.schemaVersion ? std::hash<ov::SettingsSchemaVersion>{}(*s.schemaVersion) + 1 : 0;
    // Order-free sums, as the containers are unordered.
    std::size_t values = 0;
    for (const auto& [address, value] : s.values) {
        // Address and value are hashed together before summing, so swapping the values of two
        // addresses normally changes the result.
        values += ov::hashValues(address, value);
    }
    std::size_t displays = 0;
    for (const auto& display : s.knownDisplays) {
        displays += std::hash<ov::InstallationID>{}(display);
    }
    ov::hashCombine(seed, values);
    ov::hashCombine(seed, displays);
    return seed;
}
