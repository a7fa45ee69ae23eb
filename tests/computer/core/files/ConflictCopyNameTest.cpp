#include "computer/core/files/ConflictCopyName.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::conflict_copy_name_test {
namespace {

TEST(ConflictCopyNameTest, PutsTheComputerAndTheAttemptBeforeTheExtension) {
    const struct {
        const char* file;
        int attempt;
        const char* expected;
    } rows[]{{"Report.pdf", 1, "Report (Studio Mac).pdf"},
             {"Report.pdf", 3, "Report (Studio Mac) 3.pdf"},
             {"archive.tar.gz", 1, "archive.tar (Studio Mac).gz"},
             {"README", 2, "README (Studio Mac) 2"},
             {".profile", 1, ".profile (Studio Mac)"},
             {"notes.", 1, "notes (Studio Mac)."},
             {"a.b", 0, "a (Studio Mac).b"},
             {"a.b", -4, "a (Studio Mac).b"},
             {"..", 1, ". (Studio Mac)."},
             {"", 1, " (Studio Mac)"}};
    for (const auto& row : rows) {
        EXPECT_EQ(ConflictCopyName::name(row.file, "Studio Mac", row.attempt), row.expected) << row.file;
    }
}

TEST(ConflictCopyNameTest, NamesAreOneSafePathComponent) {
    // Both names come from elsewhere: neither may add a path separator, NUL or control character.
    const std::string file("../a\0b\nc.t/xt", 13);
    const std::string name = ConflictCopyName::name(file, "Evil/../Mac\x7f\t", 2);
    EXPECT_EQ(name, ".._a_b_c (Evil_.._Mac__) 2.t_xt");
    EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(ConflictCopyNameTest, ShortensByWholeCharactersToFit) {
    const std::string stem(300, 'a');
    const std::string shortened = ConflictCopyName::name(stem + ".txt", "Studio Mac", 1);
    EXPECT_EQ(shortened.size(), 255U);
    EXPECT_TRUE(shortened.ends_with(" (Studio Mac).txt"));

    std::string wide; // three-byte characters never split
    for (int i = 0; i < 100; ++i) {
        wide += "\xe2\x82\xac";
    }
    const std::string fitted = ConflictCopyName::name(wide, "Studio Mac", 1);
    EXPECT_LE(fitted.size(), 255U);
    EXPECT_GT(fitted.size(), 252U);
    EXPECT_EQ((fitted.size() - std::string(" (Studio Mac)").size()) % 3, 0U);

    // A computer name that alone would overflow is cut to fit, keeping the extension.
    const std::string longComputer(400, 'm');
    const std::string capped = ConflictCopyName::name("Report.pdf", longComputer, 12);
    EXPECT_EQ(capped.size(), 255U);
    EXPECT_TRUE(capped.ends_with(") 12.pdf"));
    EXPECT_TRUE(capped.starts_with(" (mmm"));

    // An extension that leaves no room is kept as part of the name.
    const std::string longExtension = "a." + std::string(260, 'e');
    EXPECT_LE(ConflictCopyName::name(longExtension, "Studio Mac", 1).size(), 255U);
}

} // namespace
} // namespace ov::conflict_copy_name_test
