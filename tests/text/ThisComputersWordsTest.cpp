// The English table names this Linux machine and its facilities, never the other platform's: the
// program's windows show these texts as they stand.

#include "text/EmbeddedStringTables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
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

/// Whether `text` holds a word of the other platform.
bool namesTheOtherPlatform(const std::string& text) {
    for (const auto& [word, instead] : otherPlatformWords()) {
        if (std::regex_search(text, word)) {
            return true;
        }
    }
    return false;
}

/// The string literals of C++ source text, comments left out, each with its line number. Adjacent
/// literals stay apart; a raw literal is one text.
std::vector<std::pair<int, std::string>> stringLiterals(const std::string& source) {
    std::vector<std::pair<int, std::string>> literals;
    int line = 1;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (c == '\n') {
            ++line;
            ++at;
        } else if (source.compare(at, 2, "//") == 0) {
            at = std::min(source.find('\n', at), source.size());
        } else if (source.compare(at, 2, "/*") == 0) {
            const auto end = std::min(source.find("*/", at + 2), source.size());
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(at),
                                                source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            at = end + 2;
        } else if (c == 'R' && at + 1 < source.size() && source[at + 1] == '"' &&
                   (at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_'))) {
            const auto open = source.find('(', at + 2);
            const auto close = source.find(")" + source.substr(at + 2, open - at - 2) + "\"", open);
            if (open == std::string::npos || close == std::string::npos) {
                break;
            }
            const auto text = source.substr(open + 1, close - open - 1);
            literals.emplace_back(line, text);
            line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            at = close + (open - at - 2) + 2;
        } else if (c == '"' || c == '\'') {
            std::string text;
            std::size_t end = at + 1;
            while (end < source.size() && source[end] != c && source[end] != '\n') {
                if (source[end] == '\\' && end + 1 < source.size()) {
                    text += source[end];
                    ++end;
                }
                text += source[end];
                ++end;
            }
            if (c == '"') {
                literals.emplace_back(line, text);
            }
            at = end + 1;
        } else {
            ++at;
        }
    }
    return literals;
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
    const auto entries = nlohmann::json::parse(english->json());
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
    const auto flagged = namesTheOtherPlatform;
    for (const char* text : {"the other Mac", "this Mac’s screen", "Open System Settings", "Keep it in the Dock",
                             "Show in Finder", "BC7 decode probe: passed, apple GPU", "Press ⌘Q"}) {
        EXPECT_TRUE(flagged(text)) << text;
    }
    for (const char* text : {"this computer", "Open Desktop Settings", "Machine learning", "macro", "Dockable panel",
                             "Turn it on in the network settings."}) {
        EXPECT_FALSE(flagged(text)) << text;
    }
}

TEST(ThisComputersWordsTest, TheLiteralReaderSkipsCommentsAndKeepsEachLiteralWithItsLine) {
    const std::string source = "// a Mac in a comment\n"
                               "log.info(\"first \\\"quoted\\\" text\");\n"
                               "/* a block\n   comment */ f('\"', \"second\" \"third\");\n"
                               "auto raw = R\"x(raw \"text\")x\"; char c = 'a';\n";
    const std::vector<std::pair<int, std::string>> expected{
        {2, "first \\\"quoted\\\" text"}, {4, "second"}, {4, "third"}, {5, "raw \"text\""}};
    EXPECT_EQ(stringLiterals(source), expected);
}

/// Literals that are no text a person reads but names kept on disk or spoken on the wire, which
/// stay as they are.
const std::set<std::pair<std::string, std::string>>& storedOrSpokenNames() {
    static const std::set<std::pair<std::string, std::string>> names{
        {"core/blockvideo/GpuClass.h", "apple"}, // the GPU class token of block-video offers
        {"core/account/PropertyList.cpp", "<!DOCTYPE plist PUBLIC \\\"-//Apple//DTD PLIST 1.0//EN\\\" "},
        {"core/account/PropertyList.cpp", "\\\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\\\">\\n"},
        {"computer/core/workspaces/WorkspaceMatch.h", "com.apple.finder"},  // an application identifier computers send
        {"platform/security/SecretFileFolder.cpp", "Keychain"},     // the folder the secrets are kept in
        {"presentation/quit/QuitOriginMonitor.h", "com.apple.settings.PrivacySecurity.extension"}, // an identifier
        // Identifiers in the other platform's tool output and arguments, which the command table keeps.
        {"platform/commands/SystemCommandReadings.cpp", "\\\"com.apple.screensharing\\\""},
        {"ports/system/SystemCommand.cpp", "/Groups/com.apple.access_screensharing"},
        // The beginning of the USB product name a linked computer of that make reports.
        {"platform/network/RegistryReader.h", "Mac"},
    };
    return names;
}

TEST(ThisComputersWordsTest, NoTextInTheProgramsSourceNamesTheOtherPlatform) {
    // Each file is named by its path as it is included: below src/ for the program's modules, from
    // the repository's top ("computer/...") for the libraries of the product's other sides.
    const std::filesystem::path program(ORVANE_SOURCE_FOLDER);
    const std::filesystem::path otherSides(ORVANE_OTHER_SIDES_FOLDER);
    const std::pair<std::filesystem::path, std::filesystem::path> folders[] = {{program, program},
                                                                              {otherSides, otherSides.parent_path()}};
    std::size_t files = 0;
    for (const auto& [folder, namedFrom] : folders) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
                continue;
            }
            ++files;
            std::ifstream file(entry.path());
            std::stringstream source;
            source << file.rdbuf();
            const auto relative = std::filesystem::relative(entry.path(), namedFrom).generic_string();
            for (const auto& [line, text] : stringLiterals(source.str())) {
                if (!namesTheOtherPlatform(text)) {
                    continue;
                }
                if (storedOrSpokenNames().contains({relative, text})) {
                    continue;
                }
                ADD_FAILURE() << relative << ":" << line << ": \"" << text << "\" names the other platform";
            }
        }
    }
    EXPECT_GT(files, 500U) << "the whole source was read";
}

} // namespace
} // namespace ov::this_computers_words_test
