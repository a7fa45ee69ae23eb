/*
 * Checks the saved workspace model in three respects: how a typed name is cleaned, which values
 * count as valid settings, and how values are written to and read from JSON. Small helpers build
 * one good window and repeat it, so a case can differ from a good value in one respect. Validity
 * and reading are separate matters: a value with another schema version is valid, but its
 * workspaces are not read.
 */
#include "core/workspace/SavedWorkspaces.h"

#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::saved_workspaces_test {
namespace {

// Only the screen identity varies; the other fields are fixed, so two windows built here differ in
// nothing else.
SavedWindow window(SavedScreen::Identity identity) {
    return SavedWindow{SavedApp{"com.example.mail", "Mail"}, "Inbox",
                       SavedScreen{identity, "Orvane display"}, UnitRect{0, 0.25, 0.5, 0.75},
                       SavedWindowState::fullScreen};
}

// The stored form is compared with this same upper-case text further down, so both places must
// change together.
const auto installation = *InstallationID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
const auto screenUuid = *Uuid::fromString("16FD2706-8BAF-433B-82EB-8C7FADA847DA");

// Repeats one identical window, which is enough for testing the limit: equal windows within a
// workspace do not make it invalid.
Workspace workspace(WorkspaceNumber number, std::string name, std::size_t windows = 1) {
    return Workspace{
        number, std::move(name),
        std::vector<SavedWindow>(windows, window(SavedScreen::DisplayIdentity{installation}))};
}

// Takes a string rather than a char because one visible character may span many bytes, and the
// count constructor of std::string repeats single bytes only.
std::string repeated(std::string_view character, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        result += character;
    }
    return result;
}

TEST(Workspace, NameIsTrimmedAndCutToWholeCharacters) {
    struct Case {
        std::string input;
        std::optional<std::string> name;
    };
    // Three emoji and two joiners are five scalars and 18 bytes in UTF-8. Cutting by bytes or
    // scalars would tear the group apart.
    const std::string family =
        "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, many scalars
    // The limit is 40 characters as a reader sees them, so 40 family groups pass although they
    // hold 200 scalars. Trimming covers Unicode blanks such as U+00A0 and U+3000, but leaves
    // blanks inside the name alone. A name made of blanks only gives no value instead of an empty
    // one. In the last case the accented e counts as one, which leaves room for 39 letters.
    const Case cases[] = {
        {"Work", "Work"},
        {"  Work\n", "Work"},
        {"\t\u00A0Focus\u2028\u3000", "Focus"},
        {"Deep  work", "Deep  work"},
        {"   \n\t", std::nullopt},
        {"", std::nullopt},
        {repeated("a", 41), repeated("a", 40)},
        {repeated("\u00E9", 45), repeated("\u00E9", 40)},
        {repeated(family, 41), repeated(family, 40)},
        {"e\u0301" + repeated("x", 40),
         "e\u0301" + repeated("x", 39)}, // a combining accent stays with its letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Workspace::nameFrom(c.input), c.name) << c.input;
    }
}

TEST(SavedWorkspaces, ValidityRules) {
    struct Case {
        const char* what;
        SavedWorkspaces value;
        bool valid;
    };
    // Here names are judged as they stand: a blank at either end is refused, not trimmed. Numbers
    // may have gaps but must not repeat. Forty accented letters take 80 bytes and still pass,
    // because characters are counted. In the invalid name, C3 announces a two-byte character, but
    // the letter after it is no continuation byte.
    const Case cases[] = {
        {"empty", SavedWorkspaces{}, true},
        {"one and nine",
         SavedWorkspaces{
             1, {workspace(WorkspaceNumber::one, "A"), workspace(WorkspaceNumber::nine, "B")}},
         true},
        {"two threes",
         SavedWorkspaces{
             1, {workspace(WorkspaceNumber::three, "A"), workspace(WorkspaceNumber::three, "B")}},
         false},
        {"blank at the start", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, " Work")}},
         false},
        {"blank at the end", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "Work ")}}, false},
        {"empty name", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "")}}, false},
        {"40 characters",
         SavedWorkspaces{1, {workspace(WorkspaceNumber::one, repeated("\u00E9", 40))}}, true},
        {"41 characters", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, repeated("a", 41))}},
         false},
        {"invalid UTF-8", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "Wo\xC3rk")}}, false},
        {"30 windows", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "A", 30)}}, true},
        {"31 windows", SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "A", 31)}}, false},
        {"another version", SavedWorkspaces{7, {workspace(WorkspaceNumber::two, "A")}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.isValidSettingValue(), c.valid) << c.what;
    }
}

TEST(SavedWorkspaces, StoredFormRoundTripsBothScreenKinds) {
    // Both windows sit in one workspace and differ only in the kind of identity, so the two stored
    // shapes can be compared side by side.
    SavedWorkspaces value{1,
                          {Workspace{WorkspaceNumber::four,
                                     "Studio",
                                     {window(SavedScreen::DisplayIdentity{installation}),
                                      window(SavedScreen::ScreenIdentity{screenUuid})}}}};
    nlohmann::json json = value;
    // The number is stored as text; the damaged records below show that an integer is refused.
    EXPECT_EQ(json["workspaces"][0]["number"], "4");
    // The single key names the kind of identity, and its value sits under "_0". Both names belong
    // to the stored form.
    EXPECT_EQ(
        json["workspaces"][0]["windows"][0]["screen"]["identity"],
        nlohmann::json::parse(R"({"display":{"_0":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"}})"));
    EXPECT_EQ(json["workspaces"][0]["windows"][1]["screen"]["identity"],
              nlohmann::json::parse(R"({"screen":{"_0":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"}})"));
    EXPECT_EQ(json["workspaces"][0]["windows"][0]["state"], "fullScreen");
    const auto back = json.get<SavedWorkspaces>();
    EXPECT_EQ(back, value);
    // Values that compare equal must hash equal, or lookups in unordered containers would miss
    // them.
    EXPECT_EQ(std::hash<SavedWorkspaces>{}(back), std::hash<SavedWorkspaces>{}(value));
}

TEST(SavedWorkspaces, AnotherVersionIsNotRead) {
    // "zero" is no workspace number and would fail if it were read. Getting a value without an
    // exception shows that the version is looked at before the workspaces.
    const auto json =
        nlohmann::json::parse(R"({"schemaVersion":2,"workspaces":[{"number":"zero"}]})");
    const auto value = json.get<SavedWorkspaces>();
    EXPECT_EQ(value.schemaVersion, 2);
    EXPECT_TRUE(value.workspaces.empty());
}

TEST(SavedWorkspaces, DamagedRecordsFailTheWholeValue) {
    const nlohmann::json good = SavedWorkspaces{1, {workspace(WorkspaceNumber::one, "A")}};
    struct Case {
        const char* what;
        nlohmann::json::json_pointer pointer;
        // A pointer to a key that does not exist yet adds it, which the case with both identity
        // keys relies on.
        std::optional<nlohmann::json> replacement; // none removes the key
        // Empty means that any StoredFormError will do; otherwise the description must match
        // exactly.
        std::string message;
    };
    const Case cases[] = {
        {"no version", nlohmann::json::json_pointer("/schemaVersion"), std::nullopt, ""},
        {"no workspaces", nlohmann::json::json_pointer("/workspaces"), std::nullopt, ""},
        {"number 0", nlohmann::json::json_pointer("/workspaces/0/number"), nlohmann::json("0"), ""},
        {"number as integer", nlohmann::json::json_pointer("/workspaces/0/number"),
         nlohmann::json(1), ""},
        {"no title", nlohmann::json::json_pointer("/workspaces/0/windows/0/title"), std::nullopt,
         ""},
        {"frame width text", nlohmann::json::json_pointer("/workspaces/0/windows/0/frame/width"),
         nlohmann::json("1"), ""},
        {"state unknown", nlohmann::json::json_pointer("/workspaces/0/windows/0/state"),
         nlohmann::json("minimised"), ""},
        {"identity with both keys",
         nlohmann::json::json_pointer("/workspaces/0/windows/0/screen/identity/screen"),
         nlohmann::json::parse(R"({"_0":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"})"),
         "Invalid number of keys found, expected one."},
        {"identity with no key",
         nlohmann::json::json_pointer("/workspaces/0/windows/0/screen/identity"),
         nlohmann::json::object(), "Invalid number of keys found, expected one."},
        {"identity without payload",
         nlohmann::json::json_pointer("/workspaces/0/windows/0/screen/identity/display"),
         nlohmann::json::object(), ""},
        {"identity not a UUID",
         nlohmann::json::json_pointer("/workspaces/0/windows/0/screen/identity/display/_0"),
         nlohmann::json("display-1"), ""},
    };
    for (const auto& c : cases) {
        // Damage goes into a fresh copy, so that one case does not affect the next.
        auto damaged = good;
        if (c.replacement) {
            damaged[c.pointer] = *c.replacement;
        } else {
            // A key can only be erased from its parent object. For "/schemaVersion" the parent is
            // the whole document.
            damaged[c.pointer.parent_pointer()].erase(c.pointer.back());
        }
        try {
            (void)damaged.get<SavedWorkspaces>();
            // Reached only when reading did not throw. An exception of another type, such as one
            // from the JSON library itself, is not caught below and fails the test too.
            ADD_FAILURE() << c.what << " was read";
        } catch (const StoredFormError& error) {
            if (!c.message.empty()) {
                EXPECT_EQ(error.description(), c.message) << c.what;
            }
        }
    }
}

TEST(WorkspaceNumber, FromIntegersAndKeys) {
    // 0 and 10 lie just outside the range 1 to 9 and give no value; nothing is clamped.
    EXPECT_FALSE(workspaceNumber(0));
    EXPECT_FALSE(workspaceNumber(10));
    EXPECT_EQ(workspaceNumber(1), WorkspaceNumber::one);
    EXPECT_EQ(workspaceNumber(9), WorkspaceNumber::nine);
    EXPECT_EQ(key(WorkspaceNumber::nine), ShortcutKey::digit9);
    EXPECT_EQ(key(WorkspaceNumber::one), ShortcutKey::digit1);
    EXPECT_EQ(value(WorkspaceNumber::five), 5);
    EXPECT_LT(WorkspaceNumber::two, WorkspaceNumber::three);
    // The token is the digit itself, the same text that the stored form uses.
    EXPECT_EQ(fromToken<WorkspaceNumber>("7"), WorkspaceNumber::seven);
}

} // namespace
} // namespace ov::saved_workspaces_test
