/*
 * Checks the package that appends events and user properties to a file, one JSON object a line.
 * Each test works in its own temporary folder, makes its calls and reads the result back from
 * disk. Together they cover the wait for consent, the form and permissions of what is written, and
 * the change to a new file at the size limit.
 */
#include "analytics/LocalFileAnalyticsPackage.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::local_file_analytics_package_test {
namespace {

class LocalFileAnalyticsPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process ID and test name keep tests that run at the same time out of each other's
        // folders.
        root =
            std::filesystem::temp_directory_path() / ("orvane-analytics-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process ID can come round again, so leftovers under the same name are cleared first.
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // A file that is absent gives an empty list. A line that is not complete JSON makes parse
    // throw, which fails the test.
    std::vector<nlohmann::json> fileLines(const std::string& name = "events.jsonl") const {
        std::vector<nlohmann::json> lines;
        std::ifstream file(root / "Analytics" / name);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

    void grantAll(LocalFileAnalyticsPackage& package) {
        package.configure({"1:1:ios:a", "s", "secret-key", "p", std::nullopt});
        package.setConsent({AnalyticsConsentStatus::granted, AnalyticsConsentStatus::denied,
                            AnalyticsConsentStatus::denied, AnalyticsConsentStatus::denied});
    }

    std::filesystem::path root;
};

TEST_F(LocalFileAnalyticsPackageTest, NothingIsWrittenBeforeConsent) {
    LocalFileAnalyticsPackage package(root / "Analytics");
    package.logEvent("display_added", {});
    package.configure({"1:1:ios:a", "s", "k", "p", std::nullopt});
    package.logEvent("display_added", {});
    // Not even the folder may appear, whether the event came before or after configure.
    EXPECT_FALSE(std::filesystem::exists(root / "Analytics"));
}

TEST_F(LocalFileAnalyticsPackageTest, EventsAndPropertiesBecomePrivateLines) {
    LocalFileAnalyticsPackage package(root / "Analytics");
    grantAll(package);
    package.logEvent("link_chosen", {{"link", "cable"}});
    package.setUserProperty(std::nullopt, "role");
    package.setUserProperty("14.2.1", "system_version");
    package.logEvent("odd", {{"text", "bad \xFF byte"}});

    // The package is still alive here, so its lines must reach the file without waiting for its
    // destructor.
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"event", "link_chosen"}, {"parameters", {{"link", "cable"}}}}));
    EXPECT_EQ(lines[1], (nlohmann::json{{"userProperty", "role"}, {"value", nullptr}}));
    EXPECT_EQ(lines[2], (nlohmann::json{{"userProperty", "system_version"}, {"value", "14.2.1"}}));
    // The byte FF never occurs in UTF-8; it must come back as U+FFFD, encoded EF BF BD, with the
    // text around it intact.
    EXPECT_EQ(lines[3]["parameters"]["text"], "bad \xEF\xBF\xBD byte");

    struct stat status {};
    ASSERT_EQ(::stat((root / "Analytics").c_str(), &status), 0);
    // The mask strips the file type bits, leaving the permissions: owner only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((root / "Analytics" / "events.jsonl").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::ifstream file(root / "Analytics" / "events.jsonl");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("secret-key"), std::string::npos);
}

TEST_F(LocalFileAnalyticsPackageTest, AFullFileMakesWayForANewOne) {
    // Such an event needs at least 60 bytes as JSON, so twelve need over 700 and the 200-byte file
    // must make way more than once.
    LocalFileAnalyticsPackage package(root / "Analytics", ByteCount(200));
    grantAll(package);
    for (int index = 0; index < 12; ++index) {
        package.logEvent("timed_capture_taken", {{"seconds", std::to_string(index)}});
    }
    const auto newer = fileLines();
    const auto older = fileLines("events.1.jsonl");
    ASSERT_FALSE(newer.empty());
    ASSERT_FALSE(older.empty());
    // The newest event must be in the current file, not lost in a changeover.
    EXPECT_EQ(newer.back()["parameters"]["seconds"], "11");
    EXPECT_LE(std::filesystem::file_size(root / "Analytics" / "events.jsonl"), 200u);
    EXPECT_LE(std::filesystem::file_size(root / "Analytics" / "events.1.jsonl"), 200u);
}

} // namespace
} // namespace ov::local_file_analytics_package_test
