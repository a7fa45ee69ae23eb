// The English table names this Linux machine and its facilities, never the other platform's: the
// program's windows show these texts as they stand.

#include "text/EmbeddedStringTables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace ov::this_computers_words_test {
namespace {

/// Words of the other platform and of its facilities, and why each is not this machine's.
const std::vector<std::pair<std::regex, const char*>>& otherPlatformWords() {
    static const std::vector<std::pair<std::regex, const char*>> words{
        {std::regex(R"(\bMacs?\b|\bMac’s\b|\bMac's\b)"), "this machine is \"this computer\""},
        {std::regex(R"(\bmacOS\b|\bOS X\b)", std::regex::icase), "the system is Linux"},
        {std::regex(R"(\bApple\b)", std::regex::icase), "no Apple hardware or GPU here"},
        {std::regex(R"(System Settings|System Preferences)"), "the desktop's or network settings"},
        {std::regex(R"(Privacy & Security|Security & Privacy|Login Items)"), "settings panes of the other system"},
        {std::regex(R"(\bDock\b|\bFinder\b|\bFileVault\b|\bKeychain\b|\bSpotlight\b|\bLaunchpad\b)"), "facilities of the other system"},
        {std::regex(R"(⌘|⌥)"), "keys of the other system's keyboard"},
    };
    return words;
}

/// Texts that name the platform of a connecting computer, which may well be a Mac: not this one.
bool namesAConnectingComputersPlatform(const std::string& key) { return key == "common.computerMac"; }

TEST(ThisComputersWordsTest, NoEnglishTextNamesTheOtherPlatformOrItsFacilities) {
    const EmbeddedStringTable* english = nullptr;
    for (const auto& table : embeddedStringTables()) {
        if (table.language == "en") {
            english = &table;
        }
    }
    ASSERT_NE(english, nullptr);
    const auto entries = nlohmann::json::parse(english->json);
    std::size_t texts = 0;
    for (const auto& [key, value] : entries.items()) {
        if (namesAConnectingComputersPlatform(key)) {
            continue;
        }
        std::vector<std::string> forms;
        if (value.is_string()) {
            forms.push_back(value.get<std::string>());
        } else {
            for (const auto& [category, form] : value.items()) {
                forms.push_back(form.get<std::string>());
            }
        }
        for (const auto& form : forms) {
            ++texts;
            for (const auto& [word, instead] : otherPlatformWords()) {
                EXPECT_FALSE(std::regex_search(form, word)) << key << ": \"" << form << "\" (" << instead << ")";
            }
        }
    }
    EXPECT_GT(texts, 100U) << "the whole table was read";
}

TEST(ThisComputersWordsTest, TheWordListCatchesTheOtherPlatformsWordsAndPassesThisMachines) {
    const auto flagged = [](const std::string& text) {
        for (const auto& [word, instead] : otherPlatformWords()) {
            if (std::regex_search(text, word)) {
                return true;
            }
        }
        return false;
    };
    for (const char* text : {"the other Mac", "this Mac’s screen", "Open System Settings", "Keep it in the Dock",
                             "Show in Finder", "BC7 decode probe: passed, apple GPU", "Press ⌘Q"}) {
        EXPECT_TRUE(flagged(text)) << text;
    }
    for (const char* text : {"this computer", "Open Desktop Settings", "Machine learning", "macro", "Dockable panel",
                             "Turn it on in the network settings."}) {
        EXPECT_FALSE(flagged(text)) << text;
    }
}

} // namespace
} // namespace ov::this_computers_words_test
