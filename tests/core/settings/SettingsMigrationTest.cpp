/*
 * Checks how stored settings are brought from older schema versions to version 5, and the stored
 * forms of the values, addresses and versions involved. The main table runs one document through
 * the standard migrator under different version numbers; its expectations for versions 2 to 4 are
 * built by taking the effect of one more step back out each time. Smaller tests then try a copy
 * step, the rename and the chain of steps alone, where a display is missing or a value already
 * exists. The rest pins the JSON and user defaults forms, where malformed input has to be refused
 * and not read as something else.
 */
#include "core/settings/SettingsMigration.h"

#include "core/common/StoredFormError.h"
#include "core/settings/SettingsCatalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::settings_migration_test {
namespace {

// Both results are dereferenced without a check while the program starts, so the strings must stay
// valid identifiers. The migration tests use the two differently: A is passed in as a known
// display, while B turns up only through values stored for it.
const auto displayA = *InstallationID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
const auto displayB = *InstallationID::fromString("16FD2706-8BAF-433B-82EB-8C7FADA847DA");

// This helper and the next differ only in the display slot. Neither sets a link, so tests that
// need one spell the whole address out.
SettingAddress global(const char* key) {
    return {SettingKey(key), std::nullopt, std::nullopt};
}
SettingAddress at(const char* key, InstallationID display) {
    return {SettingKey(key), display, std::nullopt};
}
StoredSettingValue text(const char* value) {
    return StoredSettingValue::text(value);
}

// One stored document with values that every step touches, migrated from each version.
TEST(SettingsMigrator, EveryStoredVersionAsOneTable) {
    // Each entry has its own part. The encoder, Thunderbolt and keepsDisplay values are global and
    // get copied to displays by three different steps, and the general key is renamed by a fourth.
    // The colour value makes display B visible to the copy steps. The last two keys are outside
    // the known keys, so a migration drops them, while a document that is not migrated keeps them.
    const StoredSettingValues stored{
        {global("advanced.encoder"), text("hevc")},
        {at("advanced.colour", displayB), text("full")},
        {global("connection.prefersThunderbolt"), StoredSettingValue::flag(false)},
        {global("general.movesWindowsWithKeys"), StoredSettingValue::flag(false)},
        {global("advanced.keepsDisplayWhenDisconnected"), StoredSettingValue::flag(true)},
        {global("remote.device"), StoredSettingValue::record({})},
        {global("no.such.setting"), StoredSettingValue::integer(1)},
    };
    // B is left out on purpose. The copies expected for B below show that a display counts as soon
    // as any value is stored for it, even if it is not in this set.
    const KnownDisplays known{displayA};

    // What each version ends with, beside the colour value of display B that no step moves.
    const StoredSettingValues afterAllSteps{
        {at("advanced.encoder", displayA), text("hevc")},
        {at("advanced.encoder", displayB), text("hevc")},
        {at("advanced.colour", displayB), text("full")},
        {at("connection.prefersThunderbolt", displayA), StoredSettingValue::flag(false)},
        {at("connection.prefersThunderbolt", displayB), StoredSettingValue::flag(false)},
        {global("shortcuts.movesWindowsWithKeys"), StoredSettingValue::flag(false)},
        {at("advanced.keepsDisplayWhenDisconnected", displayA), StoredSettingValue::flag(true)},
        {at("advanced.keepsDisplayWhenDisconnected", displayB), StoredSettingValue::flag(true)},
    };
    auto onlyKnown = [](StoredSettingValues values) {
        values.erase(global("remote.device"));
        values.erase(global("no.such.setting"));
        return values;
    };
    // Version 2 skips the first copy step: the encoder stays global (and then survives, being
    // known).
    auto fromTwo = afterAllSteps;
    // Takes the effect of the copy back out: the two per-display entries go and the single global
    // entry returns. The later expectations start from this one, so a change here carries through
    // to versions 3 and 4.
    fromTwo.erase(at("advanced.encoder", displayA));
    fromTwo.erase(at("advanced.encoder", displayB));
    fromTwo.emplace(global("advanced.encoder"), text("hevc"));
    // Version 3 also starts after the Thunderbolt copy, so that value stays global as well. The
    // rename and the keepsDisplay copy still run.
    auto fromThree = fromTwo;
    fromThree.erase(at("connection.prefersThunderbolt", displayA));
    fromThree.erase(at("connection.prefersThunderbolt", displayB));
    fromThree.emplace(global("connection.prefersThunderbolt"), StoredSettingValue::flag(false));
    // Version 4 starts after the rename, so nothing moves the old general key to its new name.
    // Only the keepsDisplay copy is left to run, which is why its two per-display entries stay in
    // this expectation.
    auto fromFour = fromThree;
    fromFour.erase(global("shortcuts.movesWindowsWithKeys"));
    fromFour.emplace(global("general.movesWindowsWithKeys"), StoredSettingValue::flag(false));
    // general.movesWindowsWithKeys is no catalogue key any more: a migration drops it.
    fromFour.erase(global("general.movesWindowsWithKeys"));

    // An empty version stands for a document that carries no version at all, which is a different
    // case from version 0: the first keeps its values, the second loses them.
    struct Case {
        std::optional<std::int64_t> version;
        SettingsMigrationOutcome outcome;
        StoredSettings result;
    };
    const SettingsSchemaVersion five{5};
    // The rows fall into three groups. Versions below 1 are discarded with all their values, down
    // to the smallest integer. Versions 1 to 4 are migrated. A missing version, 5 and 7 leave the
    // values as they are, unknown keys included, and 7 even keeps its own number so that a newer
    // build finds its document unchanged. The known displays survive only for 5 and 7; in all
    // other rows they end up empty.
    const Case cases[] = {
        {std::nullopt, SettingsMigrationOutcome::initialised(), {five, stored, {}}},
        {-3, SettingsMigrationOutcome::discarded({-3}), {five, {}, {}}},
        {0, SettingsMigrationOutcome::discarded({0}), {five, {}, {}}},
        {1, SettingsMigrationOutcome::migrated({1}), {five, afterAllSteps, {}}},
        {2, SettingsMigrationOutcome::migrated({2}), {five, fromTwo, {}}},
        {3, SettingsMigrationOutcome::migrated({3}), {five, fromThree, {}}},
        {4, SettingsMigrationOutcome::migrated({4}), {five, fromFour, {}}},
        {5, SettingsMigrationOutcome::upToDate(), {five, stored, known}},
        {7,
         SettingsMigrationOutcome::keptForNewerBuild({7}),
         {SettingsSchemaVersion{7}, stored, known}},
        {std::numeric_limits<std::int64_t>::min(),
         SettingsMigrationOutcome::discarded({std::numeric_limits<std::int64_t>::min()}),
         {five, {}, {}}},
    };
    for (const auto& c : cases) {
        // Values and known displays are the same for every row, so any difference between results
        // comes from the version alone.
        StoredSettings input{c.version ? std::optional(SettingsSchemaVersion{*c.version})
                                       : std::nullopt,
                             stored, known};
        const auto result = SettingsMigrator::standard().migrate(input);
        const auto label = c.version ? std::to_string(*c.version) : std::string("none");
        EXPECT_EQ(result.outcome, c.outcome) << label;
        EXPECT_EQ(result.settings.schemaVersion, c.result.schemaVersion) << label;
        EXPECT_EQ(result.settings.knownDisplays, c.result.knownDisplays) << label;
        auto expectedValues = c.result.values;
        if (c.version && *c.version >= 1 && *c.version <= 4) {
            expectedValues = onlyKnown(expectedValues);
        }
        EXPECT_EQ(result.settings.values, expectedValues) << label;
        // A write is needed exactly for the three outcomes that change the document. Up to date
        // and kept for a newer build must answer false, or the second would overwrite settings
        // that this build does not understand.
        EXPECT_EQ(result.outcome.needsWrite(),
                  c.outcome.kind == SettingsMigrationOutcome::Kind::migrated ||
                      c.outcome.kind == SettingsMigrationOutcome::Kind::discarded ||
                      c.outcome.kind == SettingsMigrationOutcome::Kind::initialised);
    }
}

// With no known display and no per-display value, a copy step has no target. Removing the global
// value then would lose the user's choice, so it stays where it is. The outcome is still migrated
// from 2, although no value changed.
TEST(SettingsMigrator, CopyStepsWaitForAKnownDisplay) {
    const StoredSettings stored{
        SettingsSchemaVersion{2},
        {{global("connection.prefersThunderbolt"), StoredSettingValue::flag(true)},
         {global("advanced.keepsDisplayWhenDisconnected"), StoredSettingValue::flag(true)}},
        {}};
    const auto result = SettingsMigrator::standard().migrate(stored);
    EXPECT_EQ(result.outcome, SettingsMigrationOutcome::migrated({2}));
    EXPECT_EQ(result.settings.values, stored.values);
}

// When old and new key both hold a value, the new one wins and the old one is removed: false at
// the general key is dropped and true at the shortcuts key stays.
TEST(SettingsMigrator, RenamingKeepsAValueAlreadyAtTheNewKey) {
    const StoredSettings stored{
        SettingsSchemaVersion{3},
        {{global("general.movesWindowsWithKeys"), StoredSettingValue::flag(false)},
         {global("shortcuts.movesWindowsWithKeys"), StoredSettingValue::flag(true)}},
        {}};
    const auto result = SettingsMigrator::standard().migrate(stored);
    EXPECT_EQ(result.settings.values,
              (StoredSettingValues{
                  {global("shortcuts.movesWindowsWithKeys"), StoredSettingValue::flag(true)}}));
}

// A global value only fills the displays that have none of their own. The global h264 goes to A,
// while B keeps bc7. The colour has no per-display value, so both displays get it. The global
// entries are gone afterwards.
TEST(SettingsMigrator, CopyKeepsDisplaysOwnValues) {
    const StoredSettingValues values{
        {global("advanced.encoder"), text("h264")},
        {at("advanced.encoder", displayB), text("bc7")},
        {global("advanced.colour"), text("full")},
    };
    // Runs the one step without the migrator. B is not in the set passed here and is found through
    // its stored encoder value.
    const auto result = SettingsMigration::advancedPerDisplay().apply(values, {displayA});
    EXPECT_EQ(result, (StoredSettingValues{
                          {at("advanced.encoder", displayA), text("h264")},
                          {at("advanced.encoder", displayB), text("bc7")},
                          {at("advanced.colour", displayA), text("full")},
                          {at("advanced.colour", displayB), text("full")},
                      }));
}

TEST(SettingsMigrator, Chains) {
    const auto& standard = SettingsMigrator::standard();
    const auto fromOne = standard.chain({1});
    ASSERT_TRUE(fromOne);
    ASSERT_EQ(fromOne->size(), 4u);
    // Steps must come in order without a hole: index 0 results in version 2 and index 3 in version
    // 5.
    for (std::size_t i = 0; i < fromOne->size(); ++i) {
        EXPECT_EQ((*fromOne)[i].resultingVersion,
                  SettingsSchemaVersion{static_cast<std::int64_t>(i) + 2});
    }
    EXPECT_EQ(standard.chain({4})->size(), 1u);
    // Neither the current version nor one below 1 has a chain. A missing chain alone therefore
    // does not mean discard, since the migrator reports version 5 as up to date and version 0 as
    // discarded.
    EXPECT_FALSE(standard.chain({5}));
    EXPECT_FALSE(standard.chain({0}));
    // The count is pinned, so adding or removing a known key has to be matched here.
    EXPECT_EQ(standard.knownKeys.size(), 78u);
    EXPECT_FALSE(standard.knownKeys.contains(SettingKey("remote.device")));

    // A gap in the steps makes every older version unbridgeable, so it is discarded.
    const SettingsMigrator gapped(SettingsSchemaVersion{5},
                                  {SettingsMigration::advancedPerDisplay(),
                                   SettingsMigration::shortcutsTab(),
                                   SettingsMigration::keepsDisplayPerDisplay()});
    EXPECT_FALSE(gapped.chain({1}));
    // From version 3 the remaining two steps lead to 4 and 5 without touching the hole. From 2 the
    // step that results in 3 is missing, and migrate turns that into a discard.
    EXPECT_TRUE(gapped.chain({3}));
    EXPECT_EQ(gapped.migrate({SettingsSchemaVersion{2}, {}, {}}).outcome,
              SettingsMigrationOutcome::discarded({2}));
}

TEST(StoredSettingValue, ReadsEachFormInOrder) {
    struct Case {
        const char* text;
        StoredSettingValue expected;
    };
    // The rows pin which form wins. 0 and 1 are integers and not flags, and the smallest 64-bit
    // integer still fits. 18446744073709551615 is too large for a signed 64-bit integer, so it
    // falls through to a floating-point number.
    const Case cases[] = {
        {"true", StoredSettingValue::flag(true)},
        {"0", StoredSettingValue::integer(0)},
        {"1", StoredSettingValue::integer(1)},
        {"3", StoredSettingValue::integer(3)},
        {"-9223372036854775808",
         StoredSettingValue::integer(std::numeric_limits<std::int64_t>::min())},
        {"18446744073709551615", StoredSettingValue::number(18446744073709551615.0)},
        {"2.5", StoredSettingValue::number(2.5)},
        {"\"hevc\"", StoredSettingValue::text("hevc")},
        {"[false, 2]", StoredSettingValue::list(
                           {StoredSettingValue::flag(false), StoredSettingValue::integer(2)})},
        {R"({"a": 1.5, "b": 2})",
         StoredSettingValue::record(
             {{"a", StoredSettingValue::number(1.5)}, {"b", StoredSettingValue::integer(2)}})},
    };
    for (const auto& c : cases) {
        const auto read = nlohmann::json::parse(c.text).get<StoredSettingValue>();
        EXPECT_EQ(read, c.expected) << c.text;
        // Writing must give back equal JSON. For the oversized number this holds because the JSON
        // library converts the integer to floating point before comparing the two.
        EXPECT_EQ(nlohmann::json(read), nlohmann::json::parse(c.text)) << c.text;
    }
    // A flag and the integer 1 stay different values.
    EXPECT_NE(StoredSettingValue::flag(true), StoredSettingValue::integer(1));
    // The null sits in a list inside a record, so the refusal has to come from the nested read and
    // reach the caller. An exception of another type would not be caught here and would fail the
    // test.
    try {
        (void)nlohmann::json::parse(R"({"a": [null]})").get<StoredSettingValue>();
        ADD_FAILURE() << "null was read";
    } catch (const StoredFormError& error) {
        EXPECT_EQ(error.description(), "Not a stored setting value");
    }
}

TEST(SettingAddress, UserDefaultsKeysRoundTripInCanonicalFormOnly) {
    const std::string upper = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    struct Case {
        SettingAddress address;
        std::optional<std::string> key;
    };
    // The parts are joined by @ in the order key, display, link. An address that this form cannot
    // express gets no key: a link without a display would land in the display's place, and an @
    // inside the name would be taken for a separator.
    const Case cases[] = {
        {global("general.opensAtLogin"), "setting.general.opensAtLogin"},
        {at("advanced.encoder", displayA), "setting.advanced.encoder@" + upper},
        {SettingAddress{SettingKey("connection.quality"), displayA, LinkKind::wifi},
         "setting.connection.quality@" + upper + "@wifi"},
        {SettingAddress{SettingKey("advanced.encoder"), std::nullopt, LinkKind::wifi},
         std::nullopt},
        {global(""), std::nullopt},
        {global("odd@key"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.address.userDefaultsKey(), c.key) << c.address.key.rawValue();
        if (c.key) {
            EXPECT_EQ(SettingAddress::fromUserDefaultsKey(*c.key), c.address) << *c.key;
        }
    }
    // Reading accepts only what writing produces. If a lower-case UUID or WiFi were accepted too,
    // one address could be stored under several keys.
    const std::vector<std::string> notSettingKeys{
        "setting.advanced.encoder@7c9e6679-7425-40de-944b-e07fc1f90ae7", // lower-case UUID
        "setting.advanced.encoder@not-a-uuid",
        "setting.connection.quality@" + upper + "@WiFi",
        "setting.connection.quality@" + upper + "@wifi@extra",
        "setting.",
        "setting.@" + upper,
        "settings.general.opensAtLogin",
        "general.opensAtLogin",
        "setting.advanced.encoder@",
    };
    for (const auto& key : notSettingKeys) {
        EXPECT_FALSE(SettingAddress::fromUserDefaultsKey(key)) << key;
    }
}

TEST(SettingAddress, StoredForm) {
    const SettingAddress full{SettingKey("connection.quality"), displayA, LinkKind::thunderbolt};
    nlohmann::json json = full;
    EXPECT_EQ(
        json,
        nlohmann::json::parse(
            R"({"key":"connection.quality","display":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","link":"thunderbolt"})"));
    EXPECT_EQ(json.get<SettingAddress>(), full);
    // Absent parts are left out of the JSON and not written as null.
    EXPECT_EQ(nlohmann::json(global("a.b")), nlohmann::json::parse(R"({"key":"a.b"})"));
    // A display or link that is present but unreadable is an error. Treating it as absent would
    // turn a per-display value into a global one.
    for (const char* text :
         {R"({"display":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"})", R"({"key":"a.b","display":"x"})",
          R"({"key":"a.b","link":"cable"})", R"({"key":1})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<SettingAddress>(), StoredFormError) << text;
    }
}

TEST(SettingsReset, CoversByGroup) {
    // The dereference relies on both keys being in the catalogue. One belongs to the advanced
    // group and the other does not, which is what tells the two kinds of reset apart.
    const auto listeningPort = *SettingsCatalog::descriptor(SettingKey("advanced.listeningPort"));
    const auto quality = *SettingsCatalog::descriptor(SettingKey("connection.quality"));
    EXPECT_TRUE(covers(SettingsReset::advancedDefaults, listeningPort));
    EXPECT_FALSE(covers(SettingsReset::advancedDefaults, quality));
    EXPECT_TRUE(covers(SettingsReset::allSettings, quality));
    EXPECT_EQ(fromToken<SettingsReset>("allSettings"), SettingsReset::allSettings);
}

TEST(SettingsSchemaVersion, StoredAndOrdered) {
    EXPECT_EQ(SettingsSchemaVersion::current.value, 5);
    EXPECT_LT(SettingsSchemaVersion{4}, SettingsSchemaVersion::current);
    EXPECT_EQ(nlohmann::json(SettingsSchemaVersion{5}), nlohmann::json(5));
    EXPECT_EQ(nlohmann::json(4).get<SettingsSchemaVersion>(), SettingsSchemaVersion{4});
    // A boolean is refused, not read as version 1.
    EXPECT_THROW(nlohmann::json(true).get<SettingsSchemaVersion>(), StoredFormError);
    EXPECT_EQ(SettingsSchemaVersion{5}.description(), "5");
}

} // namespace
} // namespace ov::settings_migration_test
