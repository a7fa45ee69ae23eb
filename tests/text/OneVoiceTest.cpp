// The English table speaks in one voice: the same typography everywhere, and one sentence for one
// thing wherever the program says it.

#include "text/EmbeddedStringTables.h"
#include "text/OnboardingStepWording.h"
#include "text/PermissionsWording.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace ov::one_voice_test {
namespace {

/// Every English text with its key, each plural form on its own.
std::vector<std::pair<std::string, std::string>> englishTexts() {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& table : embeddedStringTables()) {
        // Other languages are skipped, so their own quotation marks can't fail these tests.
        if (table.language != "en") {
            continue;
        }
        const auto entries = nlohmann::json::parse(table.json());
        for (const auto& [key, value] : entries.items()) {
            if (value.is_string()) {
                texts.emplace_back(key, value.get<std::string>());
                continue;
            }
            // A value that isn't a string is read as an object of plural forms. A key “x” with the
            // categories “one” and “other” gives two texts, “x.one” and “x.other”, so a failure
            // names the exact form.
            for (const auto& [category, form] : value.items()) {
                texts.emplace_back(key + "." + category, form.get<std::string>());
            }
        }
    }
    return texts;
}

TEST(OneVoiceTest, NoEnglishTextUsesAStraightQuoteWhereTheTableWritesCurlyOnes) {
    const auto texts = englishTexts();
    // With few or no texts the loop below would pass without checking much, so the test stops
    // here.
    ASSERT_GT(texts.size(), 500U) << "the whole table was read";
    std::size_t curly = 0;
    for (const auto& [key, text] : texts) {
        // A text counts once however many curly marks it holds, so the total is of texts, not
        // marks.
        if (text.find("’") != std::string::npos || text.find("“") != std::string::npos) {
            ++curly;
        }
        EXPECT_EQ(text.find('\''), std::string::npos) << key << ": \"" << text << "\" writes ’ as '";
        EXPECT_EQ(text.find('"'), std::string::npos) << key << ": \"" << text << "\" writes “ ” as \"";
    }
    EXPECT_GT(curly, 50U) << "the table's own typography is the curly one";
}

TEST(OneVoiceTest, DesktopControlIsExplainedInOneSentenceOnTheFirstRunAndInSettings) {
    // Comparing the two accessors leaves the sentence free to change, as long as both change
    // together.
    EXPECT_EQ(ControlAndFilesWording::controlCaption(), PermissionsWording::displayAccessibilityCaption());
}

} // namespace
} // namespace ov::one_voice_test
