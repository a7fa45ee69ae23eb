// The log's counts in the words of the program's own text catalogue.

#include "app/CatalogueCountedWords.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::catalogue_counted_words_test {
namespace {

TEST(CatalogueCountedWords, EachNounTakesTheFormTheEnglishPluralRuleGivesItsCount) {
    const CatalogueCountedWords words;
    // One takes the singular and zero takes the plural, as in "0 computers". The address rows
    // cover a plural in "es" and a noun of two words, where the ending belongs to the last: 0
    // gives "0 IP addresses".
    const struct {
        CountedNoun noun;
        std::int64_t count;
        std::string expected;
    } cases[] = {
        {CountedNoun::computer, 0, "0 computers"},
        {CountedNoun::computer, 1, "1 computer"},
        {CountedNoun::computer, 2, "2 computers"},
        {CountedNoun::hardwareAddress, 1, "1 address"},
        {CountedNoun::hardwareAddress, 3, "3 addresses"},
        {CountedNoun::ipAddress, 1, "1 IP address"},
        {CountedNoun::ipAddress, 0, "0 IP addresses"},
        {CountedNoun::subnet, 1, "1 subnet"},
        {CountedNoun::router, 1, "1 router"},
        {CountedNoun::router, 2, "2 routers"},
    };
    for (const auto& c : cases) {
        // The expected text holds number and noun together, so the digits and the space between
        // them are checked as well.
        EXPECT_EQ(words.count(c.noun, c.count), c.expected);
    }
}

} // namespace
} // namespace ov::catalogue_counted_words_test
