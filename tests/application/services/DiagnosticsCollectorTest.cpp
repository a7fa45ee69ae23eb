/*
 * Drives a DiagnosticsCollector through its summary, export and log reveal operations, with fakes
 * standing in for sessions, settings, exporter, system information, analytics and log. The fixture
 * builds one collector over these fakes, and a test changes a fake's fields before a call to steer
 * what the collector meets. Each operation is a coroutine that the fixture's run() plays to its
 * end on a StepExecutor, so results can be checked in the next statement. The tests then compare
 * the returned value with what the fakes recorded: analytics events, log messages and the number
 * of reveals.
 */
#include "application/services/DiagnosticsCollector.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"

#include "application/services/ServiceTestFakes.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

namespace ov::diagnostics_collector_test {
namespace {

using namespace servicetest;

class FixedSessions final : public SessionDiagnosticsSource {
public:
    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant, ProcessResources) override {
        co_return StatisticsLines{};
    }
    // Returning a member copies it, so the list stays in place for a further call.
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override { co_return peers; }
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override { co_return std::nullopt; }
    std::vector<DiagnosticsPeer> peers;
};

class FixedSettings final : public SettingsDiagnosticsSource {
public:
    asio::awaitable<std::vector<DiagnosticsField>> diagnosticsFields() override {
        // The single field here is the one the summary test expects back, so the two must change
        // together.
        co_return std::vector<DiagnosticsField>{{"advanced.stageLayout", "separate"}};
    }
};

// Keeps each summary it is handed, then either fails or succeeds depending on `failure`.
class ScriptedExporter final : public DiagnosticsExporter {
public:
    asio::awaitable<std::filesystem::path> exportArchive(DiagnosticsSummary summary, std::filesystem::path) override {
        // Recorded before the failure check, so an export that fails leaves its summary here too.
        exported.push_back(std::move(summary));
        if (failure) {
            // The co_return below makes this function a coroutine, so the exception reaches the
            // caller when it awaits the result, not when it makes the call.
            throw DiagnosticsExportError(*failure);
        }
        // A fixed path unrelated to the requested folder, so a test can tell the exporter's answer
        // from an echo of the request.
        co_return std::filesystem::path("/tmp/written/diagnostics.zip");
    }
    std::optional<DiagnosticsExportFailure> failure;
    std::vector<DiagnosticsSummary> exported;
};

class DiagnosticsCollectorTest : public ::testing::Test {
protected:
    // Starts the work, runs what is ready and returns the value the completion handler stored.
    // Work still waiting by then leaves the optional empty, and value() throws instead of the test
    // hanging. T cannot be void, since the result is held in an optional.
    template <class T>
    T run(asio::awaitable<T> work) {
        std::optional<T> result;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr, T value) { result = std::move(value); });
        step.runReady();
        return std::move(result).value();
    }

    // Members are initialised in the order they are declared: analytics takes the recorder and
    // information above it, and the collector takes nearly all the others, so it has to come last.
    StepExecutor step;
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    ScriptedExporter exporter;
    FixedSessions sessions;
    FixedSettings settings;
    RecordingLogSink log;
    int reveals = 0;
    bool opensFolder = true;
    DiagnosticsCollector collector{{.role = Role::display,
                                    .appVersion = AppVersion{},
                                    .exporter = exporter,
                                    .systemInformation = information,
                                    .settings = settings,
                                    .sessions = sessions,
                                    .analytics = analytics,
                                    .revealLogFiles = [this]() -> asio::awaitable<LogFilesReveal> {
                                        // Reads and writes the fixture through `this` when it
                                        // runs, so a test can change opensFolder after the
                                        // collector was built and count the calls in `reveals`.
                                        ++reveals;
                                        co_return LogFilesReveal{"/home/someone/.local/state/orvane/Logs",
                                                                 opensFolder};
                                    },
                                    .log = log}};
};

TEST_F(DiagnosticsCollectorTest, ASummaryBeforeAnyComputerConnected) {
    // Set after the collector was constructed, yet expected in the summary: the system information
    // has to be read when the summary is made.
    information.information.systemVersion = SystemVersion{14, 2, 1};
    information.information.modelIdentifier = "Mac14,2";
    const auto summary = run(collector.summary());
    EXPECT_EQ(summary.role, Role::display);
    EXPECT_EQ(summary.systemVersion, (SystemVersion{14, 2, 1}));
    EXPECT_EQ(summary.modelIdentifier, "Mac14,2");
    EXPECT_TRUE(summary.peers.empty());
    EXPECT_EQ(summary.lastSpeedTest, std::nullopt);
    EXPECT_EQ(summary.settings, (std::vector<DiagnosticsField>{{"advanced.stageLayout", "separate"}}));
    EXPECT_TRUE(summary.account.empty());

    // A machine with no model identifier of its own (a Linux one) is named by its product name.
    information.information.modelIdentifier.reset();
    information.information.productName = "ThinkPad X1 Carbon Gen 9";
    EXPECT_EQ(run(collector.summary()).modelIdentifier, "ThinkPad X1 Carbon Gen 9");
    // The product name is still set from the step before, so both names are present and the order
    // of preference decides.
    information.information.modelIdentifier = "Mac14,2";
    EXPECT_EQ(run(collector.summary()).modelIdentifier, "Mac14,2") << "the model identifier comes first";
}

TEST_F(DiagnosticsCollectorTest, ASuccessfulExportReportsWhereTheExporterWrote) {
    const auto outcome = run(collector.exportTo("/home/someone/Desktop"));
    // The expected path is the one the exporter returned, not the Desktop folder that was asked
    // for.
    EXPECT_EQ(outcome, DiagnosticsExportOutcome::exported("/tmp/written/diagnostics.zip"));
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::diagnosticsExported(Role::display)});
    EXPECT_EQ(log.messages(LogCategory::diagnostics), std::vector<std::string>{"diagnostics exported"});
}

// The exporter says why it failed, as the export's one error line; the collector only names the
// outcome, at information level, so a failed export writes one ERROR, not two.
TEST_F(DiagnosticsCollectorTest, AFailedExportLogsOnceWithoutASecondErrorAndRecordsNothing) {
    exporter.failure = DiagnosticsExportFailure::writeFailed;
    EXPECT_EQ(run(collector.exportTo("/nowhere")), DiagnosticsExportOutcome::failed());
    EXPECT_TRUE(recorder.events.empty());
    const auto entries = log.entries();
    // Stops the test here on a mismatch, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].message, "diagnostics export failed: the archive could not be written");
}

TEST_F(DiagnosticsCollectorTest, RevealingTheLogsWithAndWithoutAnAction) {
    EXPECT_EQ(run(collector.revealLogs()),
              std::optional(LogFilesReveal{"/home/someone/.local/state/orvane/Logs", true}));
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(log.messages(LogCategory::diagnostics), std::vector<std::string>{"revealing the log files"});

    // No file manager showed them: the caller learns where they are, and the log says so.
    opensFolder = false;
    EXPECT_EQ(run(collector.revealLogs()),
              std::optional(LogFilesReveal{"/home/someone/.local/state/orvane/Logs", false}));
    EXPECT_EQ(log.messages(LogCategory::diagnostics),
              (std::vector<std::string>{"revealing the log files", "revealing the log files",
                                        "the log files could not be shown in a file manager"}));

    // Shares the fixture's log but has an empty reveal action, so any message it wrote would add
    // to the three already there: one from the first reveal and two from the second.
    DiagnosticsCollector silent{{.role = Role::display,
                                 .appVersion = AppVersion{},
                                 .exporter = exporter,
                                 .systemInformation = information,
                                 .settings = settings,
                                 .sessions = sessions,
                                 .analytics = analytics,
                                 .revealLogFiles = {},
                                 .log = log}};
    // No value at all means there is no action to run, unlike the reveal above, which returned the
    // folder with false because nothing opened it.
    EXPECT_EQ(run(silent.revealLogs()), std::nullopt);
    EXPECT_EQ(log.entries().size(), 3u) << "without an action nothing is logged";
}

} // namespace
} // namespace ov::diagnostics_collector_test
