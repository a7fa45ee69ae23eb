/*
 * Checks the rules for file names and paths, and the fixed words and account paths used around
 * them. A name is tested by itself first; a path is then a list of such names, so one bad name
 * rejects the whole path. Factories return an empty result instead of throwing. The remaining
 * tests pin tokens, joined paths and labels to exact text, where a silent change would break
 * agreement between the parts that use them.
 */
#include "core/files/FilePath.h"

#include <gtest/gtest.h>

namespace ov::file_path_test {
namespace {

TEST(FileItemNameTest, NameRule) {
    // The length limit counts bytes and not letters, which only text with multi-byte letters can
    // show.
    std::string twoByteLetters;
    for (int index = 0; index < 128; ++index) {
        twoByteLetters += "\xc3\xa9"; // é: 128 letters, 256 bytes
    }
    struct Case {
        std::string name;
        bool valid;
    };
    // The name with a zero byte is built with an explicit length of 3; otherwise the string would
    // end at the zero and become the valid name "a". Only "." and ".." are reserved, so "..."
    // passes. Cutting one two-byte letter and adding "a" gives 254 + 1 = 255 bytes, the longest
    // name allowed.
    const Case cases[] = {
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {std::string("a\0b", 3), false},
        {"...", true},
        {".hidden", true},
        {" spaced ", true},
        {"tab\there", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {twoByteLetters, false},
        {twoByteLetters.substr(2) + "a", true}, // 255 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileItemName::make(c.name).has_value(), c.valid) << c.name.size() << " bytes: " << c.name;
    }
}

TEST(FilePathTest, AllNamesValidAndAtMostSixtyFour) {
    // An empty list is valid and means the root, the same value as a default path.
    EXPECT_EQ(FilePath::make({}), FilePath());
    EXPECT_TRUE(FilePath::make({})->isRoot());
    // The number of names is limited as well: 64 pass and 65 don't.
    EXPECT_TRUE(FilePath::make(std::vector<std::string>(64, "d")));
    EXPECT_FALSE(FilePath::make(std::vector<std::string>(65, "d")));
    // The parent name is refused rather than resolved, so a path can't climb out of its root.
    EXPECT_FALSE(FilePath::make({"Documents", "..", "etc"}));
    EXPECT_FALSE(FilePath::make({"Documents", "a/b"}));
    EXPECT_FALSE(FilePath::make({"Documents", ""}));
    const auto a = FilePath::make({"Documents", "...", ".config"});
    const auto b = FilePath::make({"Documents", "...", ".config"});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::hash<FilePath>{}(*a), std::hash<FilePath>{}(*b));
    // The same names in another order make a different path.
    EXPECT_NE(*a, *FilePath::make({"Documents", ".config", "..."}));
}

TEST(FilesVocabularyTest, TokensInOrder) {
    // The fixed count makes an added or removed outcome fail here, as a reminder to look at the
    // code that handles them.
    EXPECT_EQ(allCases<FileRequestOutcome>().size(), 12u);
    EXPECT_EQ(toToken(FileRequestOutcome::noSpace), "noSpace");
    EXPECT_EQ(fromToken<FileRequestOutcome>("tooLarge"), FileRequestOutcome::tooLarge);
    EXPECT_FALSE(fromToken<FileRequestOutcome>("TooLarge"));
    EXPECT_EQ(fromToken<FilesAccess>("awaitingApproval"), FilesAccess::awaitingApproval);
    EXPECT_EQ(allCases<DisplayFilesState>().back(), DisplayFilesState::failed);
    EXPECT_EQ(toToken(DisplayFilesState::identityChanged), "identityChanged");
}

TEST(DisplayAccountNamesTest, PathsAreTheJoinsAndAgentNames) {
    // The directory carries no trailing slash, so the full path has to equal directory, slash and
    // file name; the constants are written separately and could drift apart.
    EXPECT_EQ(std::string(DisplayAccountNames::recordDirectory) + "/" + std::string(DisplayAccountNames::recordFileName),
              DisplayAccountNames::recordPath);
    EXPECT_EQ(std::string(DisplayAccountNames::recordDirectory) + "/" +
                  std::string(DisplayAccountNames::previousKCPasswordFileName),
              DisplayAccountNames::previousKCPasswordPath);
    // The given identifier comes first and the fixed suffix follows, with ".plist" added for the
    // file name.
    EXPECT_EQ(DisplayAccountAgent::label("org.example.orvane"), "org.example.orvane.display-account");
    EXPECT_EQ(DisplayAccountAgent::plistName("B"), "B.display-account.plist");
    EXPECT_EQ(fromToken<ScreenLockFailure>("refused"), ScreenLockFailure::refused);
    // The error text is the bare token of the failure. EXPECT_STREQ compares the characters, since
    // what() returns a pointer.
    EXPECT_STREQ(AccountAdapterError(KioskPreferenceFailure::notWritten).what(), "notWritten");
}

} // namespace
} // namespace ov::file_path_test
