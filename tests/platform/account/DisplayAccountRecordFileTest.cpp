/*
 * Checks when the display account's record file is accepted and when the current user counts as
 * that account. The first test puts a different kind of file at the same path for each case and
 * compares the reading, which holds a record, a problem or neither. The second passes readings
 * straight to displayAccountEnvironment(), without a file.
 */
#include "platform/TemporaryFolder.h"
#include "platform/account/DisplayAccountRecordFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace ov::display_account_record_file_test {
namespace {

DisplayAccountRecord sampleRecord() {
    return DisplayAccountRecord::make({"orvane", 1001, Uuid::random()}, WallClockDate(7.0e8),
                                      InstallationID::random(), {});
}

// The mode is set explicitly because the one given at creation depends on the process's umask.
void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(DisplayAccountRecordFile, AFileThatExistsButCannotBeTrustedNeverReadsAsNoRecord) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "display-account.plist";
    // A missing file gives neither a record nor a problem, which sets it apart from a file that is
    // there but not accepted.
    EXPECT_EQ(readDisplayAccountRecord(path), DisplayAccountRecordReading{});

    const auto record = sampleRecord();
    // The files belong to whoever runs the test, so the expected outcome of an otherwise good
    // record depends on being root.
    const bool root = ::geteuid() == 0;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        DisplayAccountRecordReading expected;
    };
    // The results show the order of the checks. A damaged file of an ordinary user is untrusted,
    // so the owner is judged before the content; an overlong one, 71680 bytes here, is unreadable
    // for any user, so its size is judged before the owner.
    const std::vector<Case> cases = {
        {"root's record, mode 644", [&] { writeFile(path, *record.propertyList(), 0644); },
         root ? DisplayAccountRecordReading{record, std::nullopt}
              : DisplayAccountRecordReading{std::nullopt, DisplayAccountRecordProblem::untrusted}},
        {"writable by the group", [&] { writeFile(path, *record.propertyList(), 0664); },
         {std::nullopt, DisplayAccountRecordProblem::untrusted}},
        {"damaged", [&] { writeFile(path, "<plist>", 0644); },
         {std::nullopt, root ? DisplayAccountRecordProblem::unreadable : DisplayAccountRecordProblem::untrusted}},
        {"longer than any record", [&] { writeFile(path, std::string(70 * 1024, ' '), 0644); },
         {std::nullopt, DisplayAccountRecordProblem::unreadable}},
        {"a symbolic link",
         [&] {
             // The target is a well-formed record with an acceptable mode, so it is the link
             // itself that is refused.
             writeFile(folder.path() / "elsewhere", *record.propertyList(), 0644);
             std::filesystem::create_symlink(folder.path() / "elsewhere", path);
         },
         {std::nullopt, DisplayAccountRecordProblem::unreadable}},
        {"a folder", [&] { std::filesystem::create_directory(path); }, {std::nullopt, DisplayAccountRecordProblem::unreadable}},
    };
    for (const auto& c : cases) {
        // Clears what the case before left, whether file, link or folder; for a link only the link
        // goes, not its target.
        std::filesystem::remove_all(path);
        c.arrange();
        EXPECT_EQ(readDisplayAccountRecord(path), c.expected) << c.name;
    }
}

TEST(DisplayAccountRecordFile, OnlyTheAccountTheRecordNamesIsTheDisplayAccount) {
    auto record = sampleRecord();
    EXPECT_FALSE(displayAccountEnvironment({record, std::nullopt}).isDisplayAccount());
    EXPECT_FALSE(displayAccountEnvironment({}).isDisplayAccount());
    // Now the uid matches and only the name differs, which shows that a matching uid alone is not
    // enough.
    record.account.uid = static_cast<std::int64_t>(::getuid());
    EXPECT_FALSE(displayAccountEnvironment({record, std::nullopt}).isDisplayAccount()) << "the name differs";
}

} // namespace
} // namespace ov::display_account_record_file_test
