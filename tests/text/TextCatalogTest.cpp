/*
 * Tests the text catalog from the lookup of a key to the finished text: a table is chosen by
 * language, the template is found by key, and arguments or a count are filled in. Most tests parse
 * small JSON tables of their own, so they do not depend on the shipped texts. One rule runs
 * through them: when a text is missing, damaged or cannot be filled, the key itself is returned,
 * which keeps the failure visible without stopping the caller.
 */
#include "text/TextCatalog.h"
#include "text/TextTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov {

// Each X pairs the name used in code with the key used in the tables. The order matters, because a
// test below compares the listed keys with this sequence; a new entry has to be added there too.
#define OV_CATALOG_TEST_KEYS(X)                                                                              \
    X(title, "test.title")                                                                                   \
    X(empty, "test.empty")                                                                                   \
    X(sentinel, "test.sentinel")                                                                             \
    X(swapped, "test.swapped")                                                                               \
    X(files, "test.files")                                                                                   \
    X(missing, "test.missing")                                                                               \
    X(twoDots, "test.nested.key")
OV_TEXT_KEYS(CatalogTestKey, OV_CATALOG_TEST_KEYS)
#undef OV_CATALOG_TEST_KEYS

namespace {

using Key = CatalogTestKey;

// The one language is both the table's and the development language, and the user's list is empty.
// The catalog therefore presents exactly that language, which the plural tests rely on.
TextCatalog catalogOf(const std::string& json, const std::string& language = "en") {
    return TextCatalog(StringsBundle::fromJson({{language, json}}, language, {}));
}

// Two of the declared keys, test.missing and test.nested.key, are left out on purpose so that
// lookups can miss.
const char* const kCatalogTestTable = R"({
    "test.title": "Quit?",
    "test.empty": "",
    "test.sentinel": "\u0001",
    "test.swapped": "%2$@ before %1$@",
    "test.files": {"one": "%lld file", "other": "%lld files"}
})";

TEST(TextCatalogTest, LooksTextsUpWithTheKeyAsFallback) {
    const auto catalog = catalogOf(kCatalogTestTable);
    EXPECT_EQ(catalog.string(Key::title), "Quit?");
    // An empty text is a real entry and is returned as it is. The entry that holds only U+0001
    // counts as missing instead and gives its key.
    EXPECT_EQ(catalog.string(Key::empty), "");
    EXPECT_EQ(catalog.string(Key::sentinel), "test.sentinel");
    EXPECT_EQ(catalog.string(Key::missing), "test.missing");
    EXPECT_EQ(catalog.string(Key::twoDots), "test.nested.key");
}

TEST(TextCatalogTest, BundleWithoutTablesShowsKeysEverywhere) {
    // With no tables at all, the user's German setting has nothing to match, and the locale stays
    // the development language "en".
    const TextCatalog catalog(StringsBundle::fromJson({}, "en", {"de_DE.UTF-8"}));
    EXPECT_EQ(catalog.string(Key::title), "test.title");
    EXPECT_EQ(catalog.format(Key::title, std::string("a")), "test.title");
    EXPECT_EQ(catalog.count(Key::files, 3), "test.files");
    EXPECT_EQ(catalog.presentationLocale(), "en");
}

TEST(TextCatalogTest, DamagedTableCostsItsTextsOnly) {
    const auto catalog = catalogOf("{ not json");
    EXPECT_EQ(catalog.string(Key::title), "test.title");
    // Damage is judged entry by entry: the number under test.title and the number inside the
    // plural forms cost only those two texts, and the valid string beside them still works.
    const auto partly = catalogOf(R"({"test.title": 5, "test.empty": "ok", "test.files": {"one": 1}})");
    EXPECT_EQ(partly.string(Key::title), "test.title");
    EXPECT_EQ(partly.string(Key::empty), "ok");
    EXPECT_EQ(partly.count(Key::files, 1), "test.files");
}

TEST(TextCatalogTest, FillsArgumentsInTemplateOrder) {
    const auto catalog = catalogOf(kCatalogTestTable);
    // The numbers in the template refer to the arguments, so "%2$@ before %1$@" puts the second
    // one first. A translation can reorder a sentence this way without any change in the calling
    // code.
    EXPECT_EQ(catalog.format(Key::swapped, std::string("first"), std::string("second")), "second before first");
    const std::vector<std::string> arguments{"A", "B"};
    EXPECT_EQ(catalog.fill(Key::swapped, arguments), "B before A");
    // Too few arguments for the template: the key, never a read past the arguments.
    EXPECT_EQ(catalog.format(Key::swapped, std::string("only")), "test.swapped");
}

TEST(TextCatalogTest, TemplateFillerAcceptsOnlyWhatItKnows) {
    struct Case {
        const char* templateText;
        std::vector<std::string> texts;
        std::optional<std::string> integer;
        std::optional<std::string> expected;
    };
    // A result is given only if each placeholder is understood and has a value; otherwise there is
    // no text at all instead of a half-filled one. Unused arguments do no harm, and an argument
    // may be used twice. The integer arrives already formatted, fills each integer placeholder,
    // and can be addressed only as position 1, so "%2$lld" fails. "%@ %lld" fails here because no
    // text is supplied for the first placeholder.
    const std::vector<Case> cases{
        {"%@ and %@", {"a", "b"}, {}, "a and b"},
        {"%2$@ %1$@ %2$@", {"a", "b"}, {}, "b a b"},
        {"100%% of %@", {"x"}, {}, "100% of x"},
        {"unused", {"a", "b"}, {}, "unused"},
        {"%@ %@ %@", {"a", "b"}, {}, std::nullopt},
        {"%3$@", {"a", "b"}, {}, std::nullopt},
        {"%0$@", {"a"}, {}, std::nullopt},
        {"%s", {"a"}, {}, std::nullopt},
        {"%n", {"a"}, {}, std::nullopt},
        {"ends with %", {}, {}, std::nullopt},
        {"%lld items", {}, "1,024", "1,024 items"},
        {"%1$ld / %d / %i", {}, "7", "7 / 7 / 7"},
        {"%lld", {}, std::nullopt, std::nullopt},
        {"%2$lld", {}, "7", std::nullopt},
        {"%llld", {}, "7", std::nullopt},
        {"%@ %lld", {}, "7", std::nullopt},
        {"日本 %@", {"ü"}, {}, "日本 ü"},
    };
    for (const auto& c : cases) {
        // Streaming the template names the failing row, since no two rows share one.
        EXPECT_EQ(TextTemplate::fill(c.templateText, c.texts, c.integer), c.expected) << c.templateText;
    }
}

TEST(TextCatalogTest, KeysListEveryRawValueOnceInOrder) {
    const auto keys = TextCatalog::keys<Key>();
    const std::vector<std::string_view> expected{"test.title",  "test.empty",   "test.sentinel",  "test.swapped",
                                                 "test.files",  "test.missing", "test.nested.key"};
    EXPECT_EQ(keys, expected);
}

TEST(TextCatalogTest, CountedTextsFollowThePluralRulesOfThePresentationLanguage) {
    struct Case {
        const char* language;
        std::int64_t count;
        const char* expected;
    };
    // All six forms are present, so the result shows which form was picked and not what was
    // available.
    const char* forms = R"({"test.files": {"zero": "zero %lld", "one": "one %lld", "two": "two %lld",
                                           "few": "few %lld", "many": "many %lld", "other": "other %lld"}})";
    // The form follows the language's rule and not the size of the number. In Russian 21 ends in 1
    // and takes "one", while 11 is an exception and takes "many"; in Polish 22 is "few" but 12 is
    // "many". English uses "other" for 0 and "one" for -1. The number is formatted for the
    // language too: a comma in English, a no-break space in Russian, Arabic-Indic digits in
    // Arabic.
    const std::vector<Case> cases{
        {"en", 1, "one 1"},       {"en", 0, "other 0"},     {"en", 2, "other 2"},       {"en", -1, "one -1"},
        {"en", 1000, "other 1,000"},
        {"ru", 1, "one 1"},       {"ru", 21, "one 21"},     {"ru", 3, "few 3"},         {"ru", 5, "many 5"},
        {"ru", 11, "many 11"},    {"ru", 1000, "many 1\u00a0000"},
        {"pl", 1, "one 1"},       {"pl", 22, "few 22"},     {"pl", 12, "many 12"},      {"pl", 25, "many 25"},
        {"ar", 0, "zero ٠"},      {"ar", 1, "one ١"},       {"ar", 2, "two ٢"},         {"ar", 3, "few ٣"},
        {"ar", 11, "many ١١"},    {"ar", 100, "other ١٠٠"},
    };
    for (const auto& c : cases) {
        const auto catalog = catalogOf(forms, c.language);
        EXPECT_EQ(catalog.count(Key::files, c.count), c.expected) << c.language << " " << c.count;
    }
}

TEST(TextCatalogTest, CountedTextFallsBackToOtherAndToPlainTemplates) {
    const auto catalog = catalogOf(R"({"test.files": {"other": "%lld things"}, "test.title": "%lld plain"})", "ru");
    // Russian asks for "one" with a count of 1, but this table has only "other", so that form is
    // used even though the grammar does not fit.
    EXPECT_EQ(catalog.count(Key::files, 1), "1 things");
    // An entry that is a plain string has no forms to choose from and serves for any count.
    EXPECT_EQ(catalog.count(Key::title, 4), "4 plain");
    EXPECT_EQ(catalog.count(Key::missing, 4), "test.missing");
}

TEST(TextCatalogTest, PreferredLocalisationsFollowTheUserThenTheDevelopmentLanguage) {
    const std::vector<std::pair<std::string, std::string>> tables{
        {"en", R"({"test.title": "Quit?", "test.empty": "English"})"},
        {"de", R"({"test.title": "Beenden?"})"},
        {"pt-BR", R"({"test.title": "Sair?"})"},
    };
    const TextCatalog german(StringsBundle::fromJson(tables, "en", {"de_AT.UTF-8"}));
    // The Austrian setting finds the general German table. English is added after it, so a text
    // missing in German, such as test.empty, comes from there and not from the key.
    EXPECT_EQ(german.bundle().preferredLocalizations(), (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(german.string(Key::title), "Beenden?");
    EXPECT_EQ(german.string(Key::empty), "English");
    EXPECT_EQ(german.presentationLocale(), "de");

    // French has no table and is passed over, so the user's second choice decides. The setting is
    // written with an underscore and the table with a hyphen, and they still match; the locale is
    // reported in the table's spelling.
    const TextCatalog brazilian(StringsBundle::fromJson(tables, "en", {"fr", "pt_BR"}));
    EXPECT_EQ(brazilian.string(Key::title), "Sair?");
    EXPECT_EQ(brazilian.presentationLocale(), "pt-BR");

    // Nothing in the user's list matches a table, which leaves the development language.
    const TextCatalog other(StringsBundle::fromJson(tables, "en", {"ja_JP"}));
    EXPECT_EQ(other.string(Key::title), "Quit?");
}

TEST(TextCatalogTest, ShippedTablesParseAndEnglishIsPresented) {
    const auto& catalog = TextCatalog::own();
    // Reads a shipped text by its raw key. Had the table failed to parse, the result would be the
    // key, as the next line shows for a key that does not exist.
    EXPECT_EQ(catalog.string(std::string_view("unit.megabits")), "Mbit/s");
    EXPECT_EQ(catalog.string(std::string_view("no.such.key")), "no.such.key");
}

} // namespace

} // namespace ov
