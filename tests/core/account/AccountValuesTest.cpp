// The character rules that make account names, agent labels and the password safe to hand to a
// system tool, and the password's random form.

#include "core/account/AccountValues.h"

#include <gtest/gtest.h>

#include <set>

namespace ov::account_values_test {
namespace {

TEST(AccountValues, NamesAndLabelsExistOnlyForTextThatKeepsTheirRules) {
    for (const char* name : {"orvane", "_display2", "a.b-c_d", "x"}) {
        EXPECT_TRUE(AccountShortName::make(name)) << name;
    }
    for (const char* name : {"", "2orvane", "-orvane", "Orvane", "orv ane", "orvane\n", "orvane;id", "örvane"}) {
        EXPECT_FALSE(AccountShortName::make(name)) << name;
    }
    for (const char* name : {"Orvane Display", "Display 2", "X"}) {
        EXPECT_TRUE(AccountFullName::make(name)) << name;
    }
    for (const char* name : {"", " Orvane", "Orvane ", "Orvane  Display", "Ørvane", "Orvane-Display", "Orvane's",
                             "Orvane\nDisplay", "Orvane\tDisplay"}) {
        EXPECT_FALSE(AccountFullName::make(name)) << name;
    }
    EXPECT_TRUE(AgentLabel::make("app.orvane.Orvane.display-account"));
    for (const char* label : {"", "-label", "a/b", "a b", "a_b"}) {
        EXPECT_FALSE(AgentLabel::make(label)) << label;
    }
}

TEST(AccountValues, ThePasswordIsEmptyOr24LettersAndDigits) {
    EXPECT_TRUE(DisplayAccountPassword::make(""));
    EXPECT_TRUE(DisplayAccountPassword::make("ABCDEFGHIJKLMNOPQRSTUVWx"));
    for (const std::string& text : {std::string(23, 'a'), std::string(25, 'a'), std::string(23, 'a') + "!",
                                   std::string(23, 'a') + "'", std::string(23, 'a') + " "}) {
        EXPECT_FALSE(DisplayAccountPassword::make(text)) << text;
    }
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto password = DisplayAccountPassword::random();
        EXPECT_TRUE(DisplayAccountPassword::make(password.text())) << password.text();
        seen.insert(password.text());
    }
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
} // namespace ov::account_values_test
