/*
 * Runs the shared settings-store contract against the store that keeps its values in a JSON
 * document, then checks what is particular to that store: migration on opening, the exact messages
 * logged, and what is left on disk. Tests that need existing content plant a document in a
 * temporary folder before opening a store over it; afterwards they compare results, log and file.
 * That order matters, because opening the store already migrates, logs and may rewrite the file.
 * Tests interested only in later messages therefore clear the log after opening. The table tests
 * give each case a fixture of its own, so neither file nor log entries carry over.
 */
#include "platform/store/StoreTestSupport.h"

#include "platform/store/JsonDocumentSettingsStore.h"
#include "ports/store/SettingsStoreContract.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ov {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

// Type parameter for the contract suite. The fixture is declared before the store, so the store is
// destroyed first and the folder and log it was given outlive it.
struct SettingsHarness {
    PreferencesFixture fixture;
    std::unique_ptr<JsonDocumentSettingsStore> current;

    // Opens the store on first use and again after relaunch(); in between, the same object comes
    // back. A reference held across relaunch() dangles, so call this again afterwards.
    SettingsStore& store() {
        if (!current) {
            current = std::make_unique<JsonDocumentSettingsStore>(fixture.suite, SettingsMigrator::standard(),
                                                                  fixture.log, fixture.folder);
        }
        return *current;
    }
    // The store and its document go; the next store reads the file as a new process would.
    void relaunch() { current.reset(); }
};

} // namespace

namespace testing {
using JsonDocumentSettingsStoreTypes = ::testing::Types<SettingsHarness>;
// The leading colons in ::testing::Types are needed: inside ov, plain testing names ov::testing,
// which holds the project's own helpers and not GoogleTest.
INSTANTIATE_TYPED_TEST_SUITE_P(JsonDocument, SettingsStoreContract, JsonDocumentSettingsStoreTypes);
} // namespace testing

namespace {

// Kept in upper case because the adoption message is compared with this text as it stands. The
// lower-case spelling of the same identifier serves below as a key that does not parse.
const char* const displayText = "6F1B2C3D-0000-4000-8000-00000000000A";

class JsonDocumentSettingsStoreTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so tests share neither a folder nor a
    // log.
    PreferencesFixture fixture;

    // Migration happens inside this call, so a document meant to be migrated has to be planted
    // before it.
    std::unique_ptr<JsonDocumentSettingsStore> open(const SettingsMigrator& migrator = SettingsMigrator::standard()) {
        return std::make_unique<JsonDocumentSettingsStore>(fixture.suite, migrator, fixture.log, fixture.folder);
    }
    std::string fileText() const {
        std::ifstream in(fixture.file());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Opens a store over one document per case and compares the log entry, its level and the resulting
// file. In the migrated case, schema 1 with setting.test.old 2.5 becomes schema 2 with
// setting.test.new 2.5, while installationID passes through. In the discarded case,
// setting.test.kept goes but peer.x stays: dropping unmigratable settings must not touch the other
// keys of the document.
TEST_F(JsonDocumentSettingsStoreTest, TheStartUpMigrationLogsItsOutcomeAndWritesOnlyWhenItMust) {
    // One step, 1 → 2, renames test.old to test.new; schema 0 has no way to 2.
    const SettingsMigrator migrator(
        SettingsSchemaVersion{2},
        {SettingsMigration::renaming({{SettingKey("test.old"), SettingKey("test.new")}}, SettingsSchemaVersion{2})},
        {SettingKey("test.new"), SettingKey("test.kept")});

    // The two null markers mean different things: in stored it is the absence of a file, in
    // expected the demand that nothing is rewritten. The level is not compared when the message is
    // empty.
    struct Case {
        const char* what;
        nlohmann::json stored;  // null: no document at all
        LogLevel level;
        const char* message;    // empty: nothing is logged
        nlohmann::json expected;  // null: the file is left byte for byte
    };
    // A missing version is not the same as version 0. Without one, the values present are kept and
    // the document is stamped with 2; with an explicit 0 there is no migration path and the
    // settings are discarded.
    const Case cases[] = {
        {"fresh", nullptr, LogLevel::info, "Settings start at schema 2", {{"settingsSchemaVersion", 2}}},
        {"no version yet, values kept",
         {{"setting.test.kept", true}},
         LogLevel::info,
         "Settings start at schema 2",
         {{"setting.test.kept", true}, {"settingsSchemaVersion", 2}}},
        {"up to date", {{"settingsSchemaVersion", 2}, {"setting.test.kept", 1}}, LogLevel::info, "", nullptr},
        {"newer build",
         {{"settingsSchemaVersion", 3}, {"setting.test.old", 1}},
         LogLevel::warning,
         "Settings of schema 3 come from a newer build; they are read as far as possible and never rewritten",
         nullptr},
        {"migrated",
         {{"settingsSchemaVersion", 1}, {"setting.test.old", 2.5}, {"installationID", "x"}},
         LogLevel::info,
         "Settings migrated from schema 1 to 2",
         {{"settingsSchemaVersion", 2}, {"setting.test.new", 2.5}, {"installationID", "x"}}},
        {"discarded",
         {{"settingsSchemaVersion", 0}, {"setting.test.kept", 1}, {"peer.x", 1}},
         LogLevel::warning,
         "Settings of schema 0 cannot be migrated to 2; the defaults apply",
         {{"settingsSchemaVersion", 2}, {"peer.x", 1}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PreferencesFixture own;
        // A null must not reach dump(), which would give the text "null" and so plant a file where
        // the case needs none.
        if (!item.stored.is_null()) {
            own.plantText(item.stored.dump(4));
        }
        std::string before;
        // Read before the store is constructed, since the constructor is what could rewrite the
        // file.
        if (!item.stored.is_null()) {
            std::ifstream in(own.file());
            before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const auto store = std::make_unique<JsonDocumentSettingsStore>(own.suite, migrator, own.log, own.folder);
        const auto entries = own.storageEntries();
        if (std::string_view(item.message).empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            // Fatal on purpose of the next lines: with no entry, entries[0] would be out of range.
            // A failure here ends the whole test, so the remaining cases do not run.
            ASSERT_EQ(entries.size(), 1U);
            EXPECT_EQ(entries[0].level, item.level);
            EXPECT_EQ(entries[0].message, item.message);
        }
        // Raw bytes are compared here because a rewrite with the same content but other spacing
        // would parse to equal JSON and go unnoticed.
        if (item.expected.is_null()) {
            std::ifstream in(own.file());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
        } else {
            // Compared as parsed JSON, so key order and indentation do not count.
            EXPECT_EQ(own.onDisk(), item.expected);
        }
    }
}

// Opening writes the schema version but no defaults, so the file holds that one key. The 5 is the
// current schema of the standard migrator; a new schema means changing this number and those in
// the tests below.
TEST_F(JsonDocumentSettingsStoreTest, AFreshDomainStartsAtTheStandardSchemaWithNoSettingKey) {
    const auto store = open();
    EXPECT_EQ(fixture.storageMessages(), std::vector<std::string>{"Settings start at schema 5"});
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"settingsSchemaVersion", 5}}));
}

// Schema 6 is one above the standard 5, so the store takes the document as newer. A known key
// still reads with its type, and the file keeps both version 6 and its value, because an older
// build must not stamp its own version on it.
TEST_F(JsonDocumentSettingsStoreTest, SettingsOfANewerBuildStillReadOneByOne) {
    const std::string key = std::string("setting.advanced.logVerbosity");
    fixture.plant({{"settingsSchemaVersion", 6}, {key, "debug"}});
    const auto store = open();
    EXPECT_EQ(awaitResult(store->value<LogVerbosity>({SettingKey("advanced.logVerbosity"), std::nullopt, std::nullopt})),
              LogVerbosity::debug);
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"settingsSchemaVersion", 6}, {key, "debug"}}));
}

// Two entries here cannot be read as settings: a list holding null, which does not convert, and a
// key whose display identifier is in lower case, which does not parse. Neither may be lost,
// whether through migration or through removal of the display's values.
TEST_F(JsonDocumentSettingsStoreTest, KeysThatDoNotParseOrConvertAreNeitherCollectedNorRemoved) {
    const auto lowerDisplay = std::string("setting.general.scale@") + "6f1b2c3d-0000-4000-8000-00000000000a";
    const auto peer = *InstallationID::fromString(displayText);
    fixture.plant({{"settingsSchemaVersion", 1},
                   {"setting.general.dates", nlohmann::json::array({nullptr})},
                   {lowerDisplay, 3},
                   {"peer." + peer.uuidString(), nlohmann::json::object()},
                   {"peer.not-a-uuid", nlohmann::json::object()}});

    // Reads the document without a store, so it sees schema 1 as planted; after open() it would be
    // 5. The peer key with a valid identifier counts as a known display even though its object is
    // empty, and peer.not-a-uuid is passed over without an error.
    const auto collected = JsonDocumentSettingsStore::storedSettings(PreferencesDomain(fixture.suite, fixture.folder));
    EXPECT_TRUE(collected.values.empty());
    EXPECT_EQ(collected.schemaVersion, SettingsSchemaVersion{1});
    EXPECT_EQ(collected.knownDisplays, KnownDisplays{peer});

    const auto store = open();  // migrates 1 → 5 and rewrites
    const auto disk = fixture.onDisk();
    EXPECT_TRUE(disk.contains("setting.general.dates"));
    EXPECT_TRUE(disk.contains(lowerDisplay));
    EXPECT_EQ(disk["settingsSchemaVersion"], 5);

    // Drops the migration message, so that the comparison below sees only what the read logs.
    fixture.log.clear();
    EXPECT_EQ(awaitResult(store->value<std::int64_t>({SettingKey("general.dates"), std::nullopt, std::nullopt})),
              std::nullopt);
    EXPECT_EQ(fixture.storageMessages(),
              std::vector<std::string>{"The stored value of general.dates is not readable; its default applies"});

    // Subscribed before the removal, so a change it announced would be buffered. The count stays 0
    // because the removal matches no stored key: the identifier is the same, but the key spells it
    // in lower case.
    auto changes = store->changes();
    awaitResult(store->removeValuesForDisplay(peer));
    EXPECT_EQ(changes.bufferedCount(), 0U);
    EXPECT_TRUE(fixture.onDisk().contains(lowerDisplay)) << "never found by the display's removal";
}

// Writing and reading check different things. The text "loud" is stored although it is no
// LogVerbosity, and only the typed read rejects it. Infinity has no JSON form and a@b contains the
// separator used in keys, so those two writes are refused when they are made.
TEST_F(JsonDocumentSettingsStoreTest, InvalidAndUnstorableValuesAreLoggedWithTheirKeyAndType) {
    const auto store = open();
    fixture.log.clear();
    const SettingAddress at{SettingKey("advanced.logVerbosity"), std::nullopt, std::nullopt};
    awaitResult(store->setValue(std::string("loud"), at));
    EXPECT_EQ(awaitResult(store->value<LogVerbosity>(at)), std::nullopt);
    awaitResult(store->setValue(std::numeric_limits<double>::infinity(), at));
    awaitResult(store->setValue(true, SettingAddress{SettingKey("a@b"), std::nullopt, std::nullopt}));
    // In the order of the calls above: the failed read, then the two refused writes. The first
    // successful write logs nothing.
    const std::vector<std::string> expected{
        "The stored value of advanced.logVerbosity is not a valid LogVerbosity; its default applies",
        "A value of advanced.logVerbosity could not be stored",
        "A value of a@b could not be stored",
    };
    EXPECT_EQ(fixture.storageMessages(), expected);
    // Infinity was written to the same address as "loud", so this shows that a refused write does
    // not clear what was there.
    EXPECT_EQ(fixture.onDisk()["setting.advanced.logVerbosity"], "loud") << "the previous value stays";
}

// A bad field costs only that field, not the whole state. The first case reads "tablet" as no
// role, folds the repeated "display" into one and drops "phone". Nothing is logged for damage of
// this kind.
TEST_F(JsonDocumentSettingsStoreTest, TheApplicationStateReadsLenientlyFieldByField) {
    const auto contributor = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";
    struct Case {
        const char* what;
        nlohmann::json stored;
        ApplicationState expected;
    };
    ApplicationState displayOnly;
    displayOnly.onboardedRoles = {Role::display};
    // Only the readable fields differ from a default state: the 7 for resumeStep, the text "yes"
    // for a flag and the unknown setupGoal are ignored, while role, contributor and displayStart
    // are taken.
    ApplicationState mixed;
    mixed.role = Role::computer;
    mixed.hasOfferedSmoothnessShare = false;
    mixed.smoothnessContributorID = Uuid::fromString(contributor);
    mixed.displayStart = DisplayStartChoice::atPowerOn;
    // nlohmann::json turns a braced list into an object when its elements are all pairs that start
    // with a string, and into an array otherwise. The one-element list goes through json::array to
    // leave no doubt about its form.
    const Case cases[] = {
        {"unknown role, duplicate and unknown onboarded roles",
         {{"role", "tablet"}, {"onboardedRoles", {"display", "display", "phone"}}},
         displayOnly},
        {"fields of the wrong form take their defaults",
         {{"role", "computer"},
          {"resumeStep", 7},
          {"hasOfferedSmoothnessShare", "yes"},
          {"smoothnessContributorID", contributor},
          {"displayStart", "atPowerOn"},
          {"setupGoal", {{"nonsense", true}}}},
         mixed},
        {"not a dictionary", nlohmann::json::array({"display"}), ApplicationState::initial},
        {"unreadable", {{"role", nullptr}}, ApplicationState::initial},
    };
    for (const auto& item : cases) {
        PreferencesFixture own;
        // Planted at the current schema so that opening logs nothing; otherwise the check for an
        // empty log below would fail on the migration message.
        own.plant({{"settingsSchemaVersion", 5}, {"applicationState", item.stored}});
        const auto store = std::make_unique<JsonDocumentSettingsStore>(own.suite, SettingsMigrator::standard(),
                                                                       own.log, own.folder);
        EXPECT_EQ(awaitResult(store->applicationState()), item.expected) << item.what;
        // The static reader works from the suite alone and has to agree with the open store on the
        // same document.
        EXPECT_EQ(JsonDocumentSettingsStore::storedApplicationState(own.suite, own.folder), item.expected) << item.what;
        EXPECT_TRUE(own.storageEntries().empty()) << item.what;
    }
}

// Whatever is stored, the caller gets a usable identifier. An absent one is the normal first start
// and brings only the info entry; a present but unreadable one is warned about first, because the
// installation loses its earlier identity.
TEST_F(JsonDocumentSettingsStoreTest, AnUnreadableInstallationIdentifierIsReplacedWithAWarning) {
    struct Case {
        const char* what;
        nlohmann::json stored;  // null: nothing stored
        bool warns;
    };
    const Case cases[] = {
        {"absent", nullptr, false},
        {"a number", 42, true},
        {"not a UUID", "machine-1", true},
        {"unreadable", nlohmann::json::array({nullptr}), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PreferencesFixture own;
        // Starts at the current schema, so the entries compared below come from the identifier
        // alone.
        nlohmann::json document{{"settingsSchemaVersion", 5}};
        if (!item.stored.is_null()) {
            document["installationID"] = item.stored;
        }
        own.plant(document);
        const auto store = std::make_unique<JsonDocumentSettingsStore>(own.suite, SettingsMigrator::standard(),
                                                                       own.log, own.folder);
        const auto id = awaitResult(store->installationID());
        // The new identifier must already be in the file when the result arrives; otherwise the
        // next start could make up a different one.
        EXPECT_EQ(own.onDisk()["installationID"], id.uuidString());
        std::vector<LogEntry> expected;
        if (item.warns) {
            expected.push_back({LogLevel::warning, LogCategory::storage,
                                "The stored installation identifier is not readable; this installation takes a new "
                                "identity"});
        }
        // The identifier is not known in advance, so the expected message is built from the one
        // returned.
        expected.push_back({LogLevel::info, LogCategory::storage, "This installation is " + id.uuidString()});
        EXPECT_EQ(own.storageEntries(), expected);
        EXPECT_EQ(awaitResult(store->installationID()), id);
        EXPECT_EQ(own.storageEntries().size(), expected.size()) << "the second call finds it";
    }
}

// Absent and damaged both read as none, but only damage is logged. Storing none in a fresh
// document adds no key, not even a null, since a null would count as unreadable.
TEST_F(JsonDocumentSettingsStoreTest, TheDisplayAccountStateReadsAsNoneWhenAbsentOrDamaged) {
    const auto store = open();
    fixture.log.clear();
    awaitResult(store->setDisplayAccountState(std::nullopt));
    EXPECT_EQ(awaitResult(store->displayAccountState()), std::nullopt);
    EXPECT_FALSE(fixture.onDisk().contains("displayAccountState"));
    EXPECT_TRUE(fixture.storageEntries().empty());

    awaitResult(store->adoptInstallationID(*InstallationID::fromString(displayText)));
    // Starts from the document as the store left it, so the planted copy keeps the schema version
    // and the adopted identifier and differs only in the damaged entry. The open store sees it on
    // its next read.
    auto document = fixture.onDisk();
    document["displayAccountState"] = {{"launches", "many"}};
    fixture.plant(document);
    EXPECT_EQ(awaitResult(store->displayAccountState()), std::nullopt);
    const std::vector<std::string> expected{
        std::string("This installation adopted the identifier ") + displayText,
        "The stored Display account state is not readable; it reads as none"};
    EXPECT_EQ(fixture.storageMessages(), expected);
}

// Covers the static read, which needs no store, migration or schema version. A missing file and a
// value of the wrong type, here 3, both give the definition's default; "detailed" is decoded. Each
// plant() replaces the whole document, so no earlier value remains.
TEST_F(JsonDocumentSettingsStoreTest, AGlobalSettingReadsFromASuiteWithoutAStore) {
    const SettingDefinition<LogVerbosity, GlobalSettingScope> verbosity{SettingKey("advanced.logVerbosity"),
                                                                        LogVerbosity::standard};
    EXPECT_EQ(JsonDocumentSettingsStore::storedValue(verbosity, fixture.suite, fixture.folder), LogVerbosity::standard);
    fixture.plant({{"setting.advanced.logVerbosity", "detailed"}});
    EXPECT_EQ(JsonDocumentSettingsStore::storedValue(verbosity, fixture.suite, fixture.folder), LogVerbosity::detailed);
    fixture.plant({{"setting.advanced.logVerbosity", 3}});
    EXPECT_EQ(JsonDocumentSettingsStore::storedValue(verbosity, fixture.suite, fixture.folder), LogVerbosity::standard);
}

} // namespace
} // namespace ov
