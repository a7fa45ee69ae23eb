/*
 * Checks a six-digit code that can be built from a number or from typed text and gives the same
 * value either way. Both factories return an empty optional on bad input, so a PairingDigits they
 * return has exactly six ASCII digits. Printing it yields a fixed placeholder; the digits come out
 * only through text().
 */
#include "core/identity/PairingDigits.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

namespace ov::pairing_digits_test {
namespace {

TEST(PairingDigitsTest, FromNumberPadsAndRefusesSevenDigits) {
    struct Case {
        std::uint32_t value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {0, "000000"}, {42, "000042"}, {999'999, "999999"}, {1'000'000, std::nullopt}, {UINT32_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto digits = PairingDigits::fromValue(c.value);
        // Fatal on a mismatch, because the text comparison below dereferences the expected text
        // whenever digits were produced.
        ASSERT_EQ(digits.has_value(), c.text.has_value()) << c.value;
        if (digits) {
            EXPECT_EQ(digits->text(), *c.text) << c.value;
        }
    }
}

TEST(PairingDigitsTest, TypedTextAcceptsOnlySixAsciiDigitsAroundBlanks) {
    struct Case {
        std::string_view typed;
        std::optional<std::string> text;
    };
    // The space is the only blank that is skipped, at any position; a tab or newline refuses the
    // whole text. Digits of other scripts take several UTF-8 bytes each, none of them an ASCII
    // digit, so they are refused too.
    const Case cases[] = {
        {"123456", "123456"},
        {"123 456", "123456"},
        {" 1 2 3 4 5 6 ", "123456"},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"12345a", std::nullopt},
        {"123-456", std::nullopt},
        {"123\t456", std::nullopt},
        {"123456\n", std::nullopt},
        {"", std::nullopt},
        {"      ", std::nullopt},
        // Full-width digits one to six.
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96", std::nullopt},
        // Arabic-Indic digits one to six.
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto digits = PairingDigits::fromTyped(c.typed);
        ASSERT_EQ(digits.has_value(), c.text.has_value()) << c.typed;
        if (digits) {
            EXPECT_EQ(digits->text(), *c.text) << c.typed;
        }
    }
}

TEST(PairingDigitsTest, TypedAndNumberedCodesAreOneValue) {
    const auto typed = PairingDigits::fromTyped("123 456");
    const auto numbered = PairingDigits::fromValue(123'456);
    ASSERT_TRUE(typed && numbered);
    EXPECT_EQ(*typed, *numbered);
    EXPECT_EQ(std::hash<PairingDigits>{}(*typed), std::hash<PairingDigits>{}(*numbered));
    // Dereferenced without a check, which holds because 123'457 is below the limit of 1'000'000.
    EXPECT_NE(*typed, *PairingDigits::fromValue(123'457));
}

TEST(PairingDigitsTest, DescriptionNeverShowsTheDigits) {
    for (const std::uint32_t value : {0U, 42U, 123'456U, 999'999U}) {
        const auto digits = PairingDigits::fromValue(value);
        ASSERT_TRUE(digits);
        // The stream operator and description() are separate ways into a log, so both are held to
        // the placeholder.
        std::ostringstream printed;
        printed << *digits;
        EXPECT_EQ(printed.str(), "<pairing digits>");
        EXPECT_EQ(digits->description(), "<pairing digits>");
    }
}

} // namespace
} // namespace ov::pairing_digits_test
