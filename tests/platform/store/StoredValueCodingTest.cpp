/*
 * Tests the layers beneath the stores, from the conversion between JSON and typed values, through
 * the spelling of setting keys and the choice of file for a suite, to the document file itself.
 * Conversion tests work on parsed JSON, while the file tests go through a PreferencesDomain, whose
 * document is held in memory and shared by domains of one suite. Several tests open a second
 * domain or replace the file from outside to tell what is on disk from what is cached. Two of them
 * change state outside their own objects, the environment and folder permissions, and put it back
 * before they end.
 */
#include "platform/store/StoreTestSupport.h"

#include "core/common/StoredForm.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/PreferencesDomain.h"
#include "platform/store/SettingAddressKey.h"
#include "platform/store/StoredValueCoding.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ov::stored_value_coding_test {
namespace {

using testing::PreferencesFixture;
using Kind = StoredSettingValueReading::Kind;

// Reads one JSON text per case and, where a value results, encodes it and reads it again. That
// second step catches an encoder that loses the kind, such as one that writes 2.0 as an integer.
TEST(StoredValueCoding, EachJsonKindReadsAsItsOwnValueOrNot) {
    struct Case {
        const char* document;
        std::optional<StoredSettingValue> expected;
    };
    // The parser decides between integer and number by the spelling: 1 is an integer, 2.0 a
    // floating-point number. 9223372036854775808 is one more than the largest signed 64-bit value;
    // it parses as unsigned and is refused rather than wrapped to a negative number.
    const Case cases[] = {
        {"true", StoredSettingValue::flag(true)},
        {"1", StoredSettingValue::integer(1)},
        {"2.0", StoredSettingValue::number(2.0)},
        {"-9223372036854775808", StoredSettingValue::integer(INT64_MIN)},
        {"9223372036854775808", std::nullopt},  // beyond the signed 64-bit range
        {"\"wifi\"", StoredSettingValue::text("wifi")},
        {"[1, 2.5, false]", StoredSettingValue::list({StoredSettingValue::integer(1), StoredSettingValue::number(2.5),
                                                      StoredSettingValue::flag(false)})},
        {"{\"a\": {\"b\": [\"c\"]}}",
         StoredSettingValue::record({{"a", StoredSettingValue::record({{"b", StoredSettingValue::list(
                                                                                  {StoredSettingValue::text("c")})}})}})},
        {"null", std::nullopt},
        {"[1, null]", std::nullopt},  // one unreadable element spoils the whole list
        {"{\"a\": 1, \"b\": null}", std::nullopt},
    };
    for (const auto& item : cases) {
        const auto read = StoredValueCoding::storedValueFromPropertyList(nlohmann::json::parse(item.document));
        EXPECT_EQ(read, item.expected) << item.document;
        if (read) {
            EXPECT_EQ(StoredValueCoding::storedValueFromPropertyList(StoredValueCoding::propertyList(*read)), read)
                << item.document << " reads back as itself";
        }
    }
}

// The three values look alike once loosely converted: true, 1 and 2.0 could come back as 1, 1 and
// 2. They go through the text of the file here, so the written form has to keep the kinds apart as
// well.
TEST(StoredValueCoding, FlagsIntegersAndWholeNumbersStayApartThroughTheFile) {
    PreferencesFixture fixture;
    {
        const PreferencesDomain domain(fixture.suite, fixture.folder);
        // setObject reports trouble in failure, which is empty on success. The asserts are fatal
        // because the reads below mean nothing without the writes.
        ASSERT_FALSE(domain.defaults->setObject("flag", StoredValueCoding::propertyList(StoredSettingValue::flag(true))).failure);
        ASSERT_FALSE(domain.defaults->setObject("one", StoredValueCoding::propertyList(StoredSettingValue::integer(1))).failure);
        ASSERT_FALSE(domain.defaults->setObject("two", StoredValueCoding::propertyList(StoredSettingValue::number(2.0))).failure);
    }
    // A new process: nothing cached.
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    EXPECT_EQ(domain.storedValue("flag"), StoredSettingValueReading::value(StoredSettingValue::flag(true)));
    EXPECT_EQ(domain.storedValue("one"), StoredSettingValueReading::value(StoredSettingValue::integer(1)));
    EXPECT_EQ(domain.storedValue("two"), StoredSettingValueReading::value(StoredSettingValue::number(2.0)));
    // A key that is not there is absent, not unreadable; callers depend on the difference to
    // decide whether to warn.
    EXPECT_EQ(domain.storedValue("none").kind, Kind::absent);

    // Typed values: a flag never decodes as an integer, an integer never as a flag.
    EXPECT_EQ(StoredValueCoding::decode<std::int64_t>(StoredSettingValue::flag(true)), std::nullopt);
    EXPECT_EQ(StoredValueCoding::decode<bool>(StoredSettingValue::integer(1)), std::nullopt);
}

// The damage stays with its own key: "dates" is unreadable because of the null inside it, while
// "text" in the same document still reads.
TEST(StoredValueCoding, AListHoldingAnUnreadableObjectIsUnreadableAsAWhole) {
    PreferencesFixture fixture;
    fixture.plant({{"dates", nlohmann::json::array({nullptr})}, {"text", "x"}});
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    EXPECT_EQ(domain.storedValue("dates").kind, Kind::unreadable);
    EXPECT_EQ(domain.storedValue("text").kind, Kind::value);
}

// Reading a value descends level by level, so without a limit a deeply nested document could
// exhaust the stack. A value at exactly the limit must still read.
TEST(StoredValueCoding, ListsAndRecordsNestedBeyondTheLimitAreUnreadableNotACrash) {
    // Alternates lists and records, so both count towards the depth. Three levels give
    // [{"k":[1]}].
    const auto nested = [](std::size_t levels) {
        std::string text;
        for (std::size_t level = 0; level < levels; ++level) {
            text += level % 2 == 0 ? "[" : "{\"k\":";
        }
        text += "1";
        // Closes in reverse order. The counter runs from levels down to 1 and uses level - 1 as
        // the index, because an unsigned counter can never fall below zero to end the loop.
        for (std::size_t level = levels; level > 0; --level) {
            text += (level - 1) % 2 == 0 ? "]" : "}";
        }
        return nlohmann::json::parse(text);  // the parser itself does not recurse
    };
    const auto limit = static_cast<std::size_t>(stored::maximumNestingDepth);
    EXPECT_TRUE(StoredValueCoding::storedValueFromPropertyList(nested(limit)).has_value());
    // One level too many checks the exact boundary; 100,000 levels check that the descent stops at
    // the limit instead of measuring the whole depth first.
    for (const auto levels : {limit + 1, std::size_t{100'000}}) {
        EXPECT_EQ(StoredValueCoding::storedValueFromPropertyList(nested(levels)), std::nullopt) << levels;
    }
}

// A key is the prefix "setting.", the setting's name and then, each after an @, the display and
// the link. One address has one spelling; if two keys could stand for the same address, a write to
// one would leave a stale value under the other.
TEST(SettingAddressKey, KeysAndAddressesOnlyInTheCanonicalSpelling) {
    const auto display = *InstallationID::fromString("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    const SettingAddress global{SettingKey("advanced.encoder"), std::nullopt, std::nullopt};
    const SettingAddress perDisplay{SettingKey("advanced.encoder"), display, std::nullopt};
    const SettingAddress perLink{SettingKey("advanced.encoder"), display, LinkKind::usbNetwork};

    EXPECT_EQ(SettingAddressKey::key(global), "setting.advanced.encoder");
    EXPECT_EQ(SettingAddressKey::key(perDisplay), "setting.advanced.encoder@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    EXPECT_EQ(SettingAddressKey::key(perLink),
              "setting.advanced.encoder@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9@usbNetwork");
    EXPECT_EQ(SettingAddressKey::key({SettingKey("a.b"), std::nullopt, LinkKind::wifi}), std::nullopt)
        << "a link without a display";
    // An @ in the name would make the key ambiguous, since what follows it would read as a
    // display.
    EXPECT_EQ(SettingAddressKey::key({SettingKey("a@b"), std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(SettingAddressKey::key({SettingKey(""), std::nullopt, std::nullopt}), std::nullopt);

    // The dereference relies on the three expectations above, which show that these addresses have
    // a key.
    for (const auto& address : {global, perDisplay, perLink}) {
        EXPECT_EQ(SettingAddressKey::address(*SettingAddressKey::key(address)), address);
    }
    // In order: no name, no prefix, an empty display, a part too many, a lower-case identifier, an
    // empty link, an unknown link, and a display after an empty name.
    const char* refused[] = {
        "setting.",
        "advanced.encoder",
        "setting.advanced.encoder@",
        "setting.advanced.encoder@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9@wifi@x",
        "setting.advanced.encoder@0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9",
        "setting.advanced.encoder@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9@",
        "setting.advanced.encoder@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9@cable",
        "setting.@0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9",
    };
    for (const auto* key : refused) {
        EXPECT_EQ(SettingAddressKey::address(key), std::nullopt) << key;
    }
}

// An empty suffix counts as none, so no name ends in a dot. For the documents, the suite's name
// becomes the file name with .json added, dots included.
TEST(PreferencesSuite, NamesAndTheDocumentTheyOpen) {
    EXPECT_EQ(PreferencesSuite::forBuild("app.orvane.Orvane", "second").name, "app.orvane.Orvane.second");
    EXPECT_EQ(PreferencesSuite::forBuild("app.orvane.Orvane", "").name, "app.orvane.Orvane");
    EXPECT_EQ(PreferencesSuite::forBuild("app.orvane.Orvane", std::nullopt).name, "app.orvane.Orvane");

    testing::TemporaryFolder folder;
    struct Case {
        PreferencesSuite suite;
        const char* file;
        const char* domainName;
    };
    // For the last two, the domain's name falls back together with the file, so name and file go
    // on describing the same document.
    const Case cases[] = {
        {PreferencesSuite::named("app.orvane.Orvane"), "app.orvane.Orvane.json", "app.orvane.Orvane"},
        {PreferencesSuite::named("app.orvane.Orvane.second"), "app.orvane.Orvane.second.json", "app.orvane.Orvane.second"},
        {PreferencesSuite{"other.suite", std::nullopt}, "other.suite.json", "other.suite"},
        // A name that would leave the folder opens the standard defaults.
        {PreferencesSuite::named("../escape"), "app.orvane.Orvane.json", "app.orvane.Orvane"},
        {PreferencesSuite::named(".."), "app.orvane.Orvane.json", "app.orvane.Orvane"},
    };
    for (const auto& item : cases) {
        const PreferencesDomain domain(item.suite, folder.path());
        EXPECT_EQ(domain.defaults->file(), folder.path() / item.file) << item.suite.name;
        EXPECT_EQ(domain.name, item.domainName) << item.suite.name;
    }
}

// An absolute XDG_CONFIG_HOME is used with orvane appended; a relative one is ignored in favour of
// .config in the home folder, as the result must not depend on the working directory.
TEST(PreferencesSuite, TheFolderFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may invalidate the text that getenv points to.
    // Afterwards the pointer serves only to tell whether the variable was set.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(PreferencesSuite::defaultFolder(), std::filesystem::path("/somewhere/config/orvane"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(PreferencesSuite::defaultFolder(), std::filesystem::path(std::getenv("HOME")) / ".config" / "orvane");
    // An unset variable is removed again rather than set to empty. The checks above are non-fatal,
    // so this clean-up runs even when one of them fails.
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. If
// stat fails, the zeroed struct gives mode 0, so the caller's comparison fails too.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// With separate copies, the second write would put back a document without "a". As both domains
// hold the same object, {"a": 1} grows to {"a": 1, "b": 2}. Preferences are personal, so file and
// folder are open to their owner alone.
TEST(JsonDocumentFile, WritesAPrivateFileAtomicallyAndSharesOneCopyPerFile) {
    PreferencesFixture fixture;
    const PreferencesDomain first(fixture.suite, fixture.folder);
    const PreferencesDomain second(fixture.suite, fixture.folder);
    ASSERT_EQ(first.defaults, second.defaults) << "two stores of one suite share one document";

    ASSERT_FALSE(first.defaults->setObject("a", 1).failure);
    ASSERT_FALSE(second.defaults->setObject("b", 2).failure);
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"a", 1}, {"b", 2}})) << "neither write lost the other";
    EXPECT_EQ(modeOf(fixture.file()), 0600U);
    EXPECT_EQ(modeOf(fixture.folder), 0700U);
    // Counts whatever is in the folder, so a leftover from writing is found under any name.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fixture.folder)) {
        ++files;
    }
    EXPECT_EQ(files, 1U) << "no temporary file is left behind";
}

// Establishes both sides of the caching: an unchanged file is not read again, and a replaced one
// is noticed without reopening the domain.
TEST(JsonDocumentFile, ReadsFromMemoryUntilAnotherWriterReplacesTheFile) {
    PreferencesFixture fixture;
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    ASSERT_FALSE(domain.defaults->setObject("a", 1).failure);

    // The bytes change in place while the file keeps its size, inode and time: reads still come
    // from memory, so nothing re-read the file.
    const auto stamp = std::filesystem::last_write_time(fixture.file());
    {
        std::fstream file(fixture.file(), std::ios::in | std::ios::out);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // One digit for another keeps the size the same. The search finds the value because "a" is
        // the only entry and its key holds no 1.
        text[text.find('1')] = '7';
        // Reading went to the end, so the position returns to the start to overwrite the text; a
        // file stream also needs a seek between reading and writing.
        file.seekp(0);
        file << text;
    }
    // Must come after the block above, whose end closes and flushes the file; a later flush would
    // move the time forward again.
    std::filesystem::last_write_time(fixture.file(), stamp);
    EXPECT_EQ(domain.defaults->object("a"), nlohmann::json(1));

    // plant() renames a new file into place, so its identity changes and the cached copy is given
    // up.
    fixture.plant({{"a", 5}, {"c", true}});
    EXPECT_EQ(domain.defaults->object("a"), nlohmann::json(5)) << "another process's write is seen by the next read";
    EXPECT_EQ(domain.defaults->object("c"), nlohmann::json(true));
}

// The text breaks off after the comma and cannot be parsed. Reading alone changes nothing on disk;
// the write then starts from an empty document, so "a" is missing from the new file and survives
// only in the copy set aside.
TEST(JsonDocumentFile, ADamagedDocumentReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    PreferencesFixture fixture;
    fixture.plantText("{\"a\": 1,");
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    EXPECT_EQ(domain.defaults->object("a"), std::nullopt);
    ASSERT_FALSE(domain.defaults->setObject("b", 2).failure);
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"b", 2}}));
    auto aside = fixture.file();
    // Appends to the file name itself, giving a name ending in .json.damaged; the / operator would
    // have made a path below the file.
    aside += ".damaged";
    std::ifstream kept(aside);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"a\": 1,");
}

// After the failed write, memory and disk differ: the running program goes on with 2 while the
// file still holds 1. The failure text is the only sign that the new value would not outlast the
// process.
TEST(JsonDocumentFile, AFailedWriteIsReportedAndKeptInMemory) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere";
    }
    PreferencesFixture fixture;
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    ASSERT_FALSE(domain.defaults->setObject("a", 1).failure);
    // The folder is made read-only, not the file: without write permission there, no new file can
    // be created in it or renamed into place.
    std::filesystem::permissions(fixture.folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto failure = domain.defaults->setObject("a", 2).failure;
    // Restored before the assertions, since a fatal one would leave the test early and the
    // temporary folder locked.
    std::filesystem::permissions(fixture.folder, std::filesystem::perms::owner_all);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("The preferences cannot be written"), std::string::npos) << *failure;
    EXPECT_EQ(domain.defaults->object("a"), nlohmann::json(2));
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"a", 1}}));
}

} // namespace
} // namespace ov::stored_value_coding_test
