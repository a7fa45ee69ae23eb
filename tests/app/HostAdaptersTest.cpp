#include "app/host/HostSystemInformation.h"
#include "application/services/DisplayStatisticsLine.h"
#include "application/services/StatisticsReporter.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace ov::app::host_adapters_test {
namespace {

/// A computer's picture every statistics period, carrying the process figures the period was
/// closed with, as the session registry hands them to its sessions.
class BusyPicture final : public SessionDiagnosticsSource {
public:
    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant, ProcessResources resources) override {
        DisplayStatistics window;
        window.period = TimeSpan::seconds(std::int64_t{5});
        window.deliveredRate = 60;
        window.isIdle = false;
        window.resources = resources;
        const auto computer = InstallationID::fromString("00000000-0000-0000-0000-0000000000B2").value();
        co_return StatisticsLines{std::make_shared<DisplayStatisticsLine>(
            DisplayStatisticsLine::Picture{computer, window, FrameRate(60), std::nullopt, std::nullopt, false})};
    }
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override { co_return std::vector<DiagnosticsPeer>{}; }
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override { co_return std::nullopt; }
};

TEST(HostSystemInformation, AMainThreadHeldWhileAPictureStreamsIsCountedInTheNextStatisticsLine) {
    // The statistics tick on a virtual clock; the watch measures the main thread on the real one,
    // as the program's does. This thread is the main thread: it runs what is posted to the queue.
    ManualMainQueue main;
    HostSystemInformation host(std::make_shared<UptimeClock>(), main);
    StepExecutor step;
    VirtualClock ticks{step};
    BusyPicture pictures;
    RecordingLogSink log;
    StatisticsReporter reporter(step.executor(), ticks, host, pictures, {}, log);
    struct Stop {
        StatisticsReporter& reporter;
        StepExecutor& step;
        ~Stop() {
            reporter.stop();
            step.runReady();
        }
    } stopping{reporter, step};
    step.runReady();
    ticks.advance(StatisticsReporting::interval);
    step.runReady();
    const auto lines = [&] { return log.messages(LogCategory::statistics); };
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find(" main_hang_max_ms=- main_hangs_50=0"), std::string::npos) << lines()[0];

    // The picture is active, so the main queue is watched: once a probe waits to run, the main
    // thread is held 300 ms before it runs it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (main.pendingCount() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(main.pendingCount(), 0u) << "the main queue is not watched while a picture streams";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    main.pump();

    ticks.advance(StatisticsReporting::interval);
    step.runReady();
    ASSERT_EQ(lines().size(), 2u);
    // At least the hold (a busy machine may add a late probe of its own).
    EXPECT_TRUE(std::regex_search(lines()[1], std::regex(" main_hangs_50=[1-9][0-9]* "))) << lines()[1];
    EXPECT_EQ(lines()[1].find(" main_hang_max_ms=-"), std::string::npos) << lines()[1];
}

TEST(HostSystemInformation, TheComputerNameIsThePrettyHostNameElseTheHostName) {
    struct Case {
        std::string_view machineInfo;
        std::string_view hostName;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"PRETTY_HOSTNAME=\"Studio Display\"\nCHASSIS=desktop\n", "studio", "Studio Display"},
        {"CHASSIS=desktop\nPRETTY_HOSTNAME='Den'\n", "den", "Den"},
        {"PRETTY_HOSTNAME=Plain\n", "x", "Plain"},
        {"PRETTY_HOSTNAME=\"\"\n", "workbench", "workbench"},
        {"", " lab ", "lab"},
        {"", "", "Linux"},
    };
    for (const auto& [info, host, expected] : cases) {
        EXPECT_EQ(HostSystemInformation::computerName(info, host), expected) << info << " / " << host;
    }
}

TEST(HostSystemInformation, TheSystemVersionIsTheKernelReleasesLeadingNumbers) {
    EXPECT_EQ(HostSystemInformation::kernelVersion("6.1.0-18-amd64"), (SystemVersion{6, 1, 0}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("5.15.133.1-microsoft-standard-WSL2"), (SystemVersion{5, 15, 133}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("6.8"), (SystemVersion{6, 8, 0}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("rolling"), (SystemVersion{0, 0, 0}));
}

} // namespace
} // namespace ov::app::host_adapters_test
