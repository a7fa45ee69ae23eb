/*
 * These tests drive the program's analytics from a configuration file on disk to the lines that
 * end up in the events file. A fixture writes the document into a scratch folder, builds the
 * analytics from it and plays one display session on an io_context that runs on the test's own
 * thread. The tests then read the events file back as JSON, or check that it was not made. The
 * role has to be settled before the session's end is reported, because the expected lines have the
 * user properties ahead of the event.
 */
#include "app/AppAnalytics.h"
#include "core/concurrency/MainQueue.h"

#include "app/host/HostSystemInformation.h"
#include "core/analytics/DisplaySessionSummary.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ov::app::app_analytics_test {
namespace {

/// A folder of the test's own under the system's temporary folder, removed afterwards.
struct AnalyticsScratch {
    std::filesystem::path path;
    AnalyticsScratch() {
        path = ov::testing::makeUniqueFolder(
            (std::filesystem::temp_directory_path() / "orvane-app-analytics-XXXXXX").string());
    }
    ~AnalyticsScratch() {
        // The overload that takes an error code does not throw for a file system error. An
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

/// The configuration document of a build, as it lies beside the manifest.
std::string analyticsDocument(bool consent) {
    // The key is built by the same expression that the log check in the consent test uses. Change
    // both together, or that check looks for a text that was never configured.
    return nlohmann::json{{"APP_ID", "1:42:ios:beef"},
                          {"SENDER_ID", "sender"},
                          {"API_KEY", "A" + std::string(38, 'k')},
                          {"PROJECT_ID", "orvane-test"},
                          {"ANALYTICS_STORAGE_GRANTED", consent}}
        .dump();
}

// Reads one JSON value per line. A missing file gives an empty list, since the first getline
// fails, while a blank or cut-off line makes parse throw and so fails the test.
std::vector<nlohmann::json> analyticsLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

/// The program's analytics made as the composition root makes them, from a manifest folder that
/// holds the document; the session reports through the device-analytics function it is handed.
struct AnalyticsProgram {
    // Members are destroyed in reverse order: the analytics go first, while the log, the
    // io_context, the launch and the queue they were given still exist, and the scratch folder
    // goes last.
    AnalyticsScratch scratch;
    asio::io_context io;
    RecordingLogSink log;
    AnalyticsPackageLaunch launch;
    ManualMainQueue main;
    std::unique_ptr<AppAnalytics> analytics;

    // Without a document the bin folder stays empty. The manifest itself is not written in either
    // case; its path just tells configurationBeside which folder to look in.
    explicit AnalyticsProgram(std::optional<std::string> document) {
        std::filesystem::create_directories(scratch.path / "bin");
        if (document) {
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the configuration is read below.
            std::ofstream(scratch.path / "bin" / "analytics-package.json") << *document;
        }
        AppAnalytics::Setup setup{AppAnalytics::configurationBeside(scratch.path / "bin" / "orvane-manifest.json"),
                                  scratch.path / "state" / "Analytics", "org.orvane.display", *AppVersion::parse("2.3.1", "417")};
        analytics = std::make_unique<AppAnalytics>(std::move(setup), log, io.get_executor(),
                                                    std::make_shared<HostSystemInformation>(std::make_shared<UptimeClock>(), main),
                                                    launch);
    }

    /// A computer's session on this display: the role is settled, the session ends with its summary.
    void runSession() {
        // co_spawn with detached just queues the coroutine; run() carries it out and returns when
        // no work is left.
        asio::co_spawn(io, analytics->front().identify(Role::display), asio::detached);
        io.run();
        // An io_context that ran out of work counts as stopped. Without restart() the second run()
        // would return at once and leave the work of the session's end undone.
        io.restart();
        const auto summary = DisplaySessionSummary::make(LinkKind::wifi, QualityLevel::high, TimeSpan::minutes(5),
                                                         DisplaySessionEndCause::computerDisconnected, 60,
                                                         TimeSpan::milliseconds(20), 1, SoundSessionDigest{}, true,
                                                         std::nullopt);
        analytics->deviceAnalytics()(AnalyticsEvent::displaySessionEnded(summary));
        io.run();
    }
    std::filesystem::path eventsFile() const { return scratch.path / "state" / "Analytics" / "events.jsonl"; }
};

TEST(AppAnalyticsTest, AConfiguredProgramWithConsentAppendsTheSessionsPropertiesAndItsEndToTheEventsFile) {
    AnalyticsProgram program(analyticsDocument(true));
    EXPECT_EQ(program.analytics->availability(), AnalyticsPackageAvailability::active);
    program.runSession();

    const auto lines = analyticsLines(program.eventsFile());
    // Four user properties and one event make five lines. The assertion is fatal because the
    // checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"userProperty", "role"}, {"value", "display"}}));
    EXPECT_EQ(lines[1], (nlohmann::json{{"userProperty", "app_version"}, {"value", "2.3.1 (417)"}}));
    // The values of these two properties depend on the machine that runs the test, so the names
    // alone are compared.
    EXPECT_EQ(lines[2]["userProperty"], "system_version");
    EXPECT_EQ(lines[3]["userProperty"], "model_family");
    EXPECT_EQ(lines[4]["event"], "display_session_ended");
    const auto& parameters = lines[4]["parameters"];
    EXPECT_EQ(parameters["link"], "wifi");
    EXPECT_EQ(parameters["end_cause"], "computerDisconnected");
    // The parameter is compared with the text "true", not with a JSON boolean.
    EXPECT_EQ(parameters["encrypted"], "true");
    // Private to the user: the folder and the file are the owner's alone.
    const auto folderMode = std::filesystem::status(program.eventsFile().parent_path()).permissions();
    const auto fileMode = std::filesystem::status(program.eventsFile()).permissions();
    // The mask keeps the nine permission bits and drops the set-id and sticky bits. What remains
    // must be 0700 for the folder and 0600 for the file.
    EXPECT_EQ(folderMode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(fileMode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(program.log.contains("A" + std::string(38, 'k'))) << "the API key never reaches the log";
}

TEST(AppAnalyticsTest, WithoutConsentOrWithoutAConfigurationNothingIsWritten) {
    struct Case {
        const char* name;
        std::optional<std::string> document;
        AnalyticsPackageAvailability availability;
    };
    // Refused consent is told apart from a missing configuration: a complete document without
    // consent gives unavailable, while no document and one cut off in mid-object both give
    // notConfigured.
    const Case cases[] = {
        {"no consent", analyticsDocument(false), AnalyticsPackageAvailability::unavailable},
        {"no document", std::nullopt, AnalyticsPackageAvailability::notConfigured},
        {"not a document", std::string("{\"APP_ID\": "), AnalyticsPackageAvailability::notConfigured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalyticsProgram program(c.document);
        EXPECT_EQ(program.analytics->availability(), c.availability);
        // The whole session is played here too, so the missing file shows that reported events are
        // dropped, not that nothing was reported.
        program.runSession();
        EXPECT_FALSE(std::filesystem::exists(program.eventsFile()));
        EXPECT_TRUE(program.log.contains("analytics events are not recorded"));
    }
}

} // namespace
} // namespace ov::app::app_analytics_test
