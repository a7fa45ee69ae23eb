/*
 * Runs StatisticsReporter on virtual time and checks that every five seconds it closes the
 * statistics windows of the sessions and the sound sources, logs each line it gets and publishes
 * overlay readouts for the pictures. Scripted sources supply the lines. Advancing the clock makes
 * the reporter's sleep due, and running the executor then lets the tick happen, so both steps are
 * needed each time. The tests also follow the main-queue watch, which goes off when all pictures
 * are idle or the reporter stops.
 */
#include "application/services/DisplayStatisticsLine.h"
#include "application/services/StatisticsReporter.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"

#include "application/services/ServiceTestFakes.h"
#include "core/concurrency/StreamProbe.h"

#include <gtest/gtest.h>

#include <deque>

namespace ov::statistics_reporter_test {
namespace {

using namespace servicetest;
using ov::testing::takeReady;

using TestTiles = DisplayTileStatistics;
using Line = DisplayStatisticsLine;
using Readouts = std::map<InstallationID, OverlayReadout>;

// The expected log text below spells out this same identifier after "peer=", so the two must be
// changed together.
const InstallationID studio = InstallationID::fromString("00000000-0000-0000-0000-0000000000A1").value();

/// Hands out one scripted batch of lines per closing (then nothing), noting each closing's instant.
class ScriptedSessions final : public SessionDiagnosticsSource {
public:
    // The instant is noted before the batch is looked at, so a tick with nothing scripted still
    // counts as a closing.
    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant at, ProcessResources resources) override {
        closings.push_back(at);
        given.push_back(resources);
        if (batches.empty()) {
            co_return StatisticsLines{};
        }
        // The batch is moved out before its slot is popped, so each one is handed out once.
        auto batch = std::move(batches.front());
        batches.pop_front();
        co_return batch;
    }
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override { co_return std::vector<DiagnosticsPeer>{}; }
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override { co_return std::nullopt; }

    std::deque<StatisticsLines> batches;
    std::vector<MonotonicInstant> closings;
    std::vector<ProcessResources> given;
};

class ScriptedSound final : public SoundDiagnosticsSource {
public:
    // Gives the same lines at every closing, unlike the session batches, which are used up.
    asio::awaitable<StatisticsLines> closeSoundStatisticsWindows() override { co_return lines; }
    StatisticsLines lines;
};

// Each call builds an equal window, which lets a test use one for the line it feeds in and another
// for the log text it expects.
DisplayStatistics pictureWindow(std::optional<QualityLevel> quality, bool idle) {
    DisplayStatistics window;
    window.period = TimeSpan::seconds(std::int64_t{5});
    window.quality = quality;
    window.codec = CodecKind::hevc;
    window.deliveredRate = 58;
    window.receivedRate = BitRate(40'000'000);
    window.captureToEnqueue = LatencySummary{TimeSpan::milliseconds(std::int64_t{12}), TimeSpan::milliseconds(std::int64_t{20})};
    window.isIdle = idle;
    return window;
}

// Wraps the window with a peer and an expected rate of 60. Tiles and input figures are optional,
// as many tests need only the picture.
std::shared_ptr<const StatisticsLine> pictureLine(std::optional<QualityLevel> quality, bool idle,
                                                   std::optional<TestTiles> tiles = std::nullopt,
                                                   std::optional<wire::InputPostFigures> input = std::nullopt) {
    return std::make_shared<Line>(Line::Picture{studio, pictureWindow(quality, idle), FrameRate(60), tiles, input, true});
}

class StatisticsReporterTest : public ::testing::Test {
protected:
    // Constructing the reporter already starts it. Running the executor here lets it begin its
    // first sleep at time zero; otherwise the first interval would be counted from a later
    // instant.
    void SetUp() override {
        information.samples = {ProcessUsageSample{}};
        reporter = std::make_unique<StatisticsReporter>(step.executor(), clock, information, sessions,
                                                        std::vector<SoundDiagnosticsSource*>{&sound}, log);
        step.runReady();
    }
    // After the stop, the executor runs once more so that the reporter's pending work can end
    // while the object still exists.
    void TearDown() override {
        reporter->stop();
        step.runReady();
        reporter.reset();
    }
    // Moves the time in one jump and then lets whatever became due run.
    void advanceSeconds(std::int64_t seconds) {
        clock.advance(TimeSpan::seconds(seconds));
        step.runReady();
    }
    std::vector<std::string> statisticsLog() const { return log.messages(LogCategory::statistics); }

    StepExecutor step;
    // Built on the executor, which is why that is declared first.
    VirtualClock clock{step};
    FakeSystemInformation information;
    ScriptedSessions sessions;
    ScriptedSound sound;
    RecordingLogSink log;
    // Held by pointer so that SetUp can create it once the samples are in place, and a test can
    // replace it with one that has other sources.
    std::unique_ptr<StatisticsReporter> reporter;
};

TEST_F(StatisticsReporterTest, StartsWithTheRoleAndTicksEveryInterval) {
    // Nothing closes at 4 seconds; the next second reaches 5 and closes the first window, and five
    // more reach 10 and close the second.
    advanceSeconds(4);
    EXPECT_TRUE(sessions.closings.empty());
    advanceSeconds(1);
    advanceSeconds(5);
    EXPECT_EQ(sessions.closings, (std::vector<MonotonicInstant>{MonotonicInstant(0) + TimeSpan::seconds(std::int64_t{5}),
                                                                MonotonicInstant(0) + TimeSpan::seconds(std::int64_t{10})}));
}

TEST_F(StatisticsReporterTest, APictureStreamGivesItsLogLineAndOverlayReadout) {
    TestTiles tiles;
    // Over the five-second window, 2,500,000 bytes make 20,000,000 bits or 4.0 Mbit/s, and 50
    // updates make 10 a second. The footprint of 1,250,000 bytes is logged as 1.3 MB.
    tiles.tileUpdates = 50;
    tiles.tileBytes = ByteCount(2'500'000);
    tiles.footprint = ByteCount(1'250'000);
    wire::InputPostFigures input;
    input.posted = 120;
    // Given in microseconds: 1500 and 4000 are logged as 1.5 and 4.0 ms.
    input.latency = wire::PercentileSummary{1500, 4000};
    sessions.batches.push_back({pictureLine(QualityLevel::high, false, tiles, input)});
    auto readouts = reporter->overlayReadouts();
    // Takes the empty starting value off the stream, so the read after the tick holds just the new
    // readout.
    EXPECT_EQ(takeReady(step, readouts).values, std::vector<Readouts>{Readouts{}});

    advanceSeconds(5);
    const auto lines = statisticsLog();
    ASSERT_EQ(lines.size(), 1u);
    // The picture part comes from the window's own log line, while the tile and input fields are
    // spelled out. Figures that were not measured appear as "-", whereas plain counts appear as 0.
    const std::string expectedStart = "peer=00000000-0000-0000-0000-0000000000A1 " + pictureWindow(QualityLevel::high, false).logLine() +
                                      " tile_updates=50 tile_refused=0 tile_receipts=0 tile_mbps=4.0 compose_p50_ms=- "
                                      "compose_p95_ms=- overlay_holds=0 overlay_timer_ends=0 typed_e2e_p50_ms=- "
                                      "typed_e2e_p95_ms=- overlay_mb=1.3 tile_failures=0 input_posted=120 input_dropped=- "
                                      "input_p50_ms=1.5 input_p95_ms=4.0 e2e_p99_ms=- composite_p99_ms=- refresh_p99_ms=- "
                                      "wire_p99_ms=- assembly_p99_ms=-";
    EXPECT_EQ(lines[0], expectedStart);

    const auto published = takeReady(step, readouts).values;
    ASSERT_EQ(published.size(), 1u);
    const auto& readout = published[0].at(studio);
    EXPECT_EQ(readout.frameRate, 58);
    EXPECT_EQ(readout.expectedFrameRate, FrameRate(60));
    EXPECT_EQ(readout.latency, TimeSpan::milliseconds(std::int64_t{12}));
    // The picture's 40 Mbit/s and the tiles' 4 Mbit/s add up to 44.
    EXPECT_EQ(readout.bitRate, BitRate(44'000'000)) << "picture plus tiles";
    EXPECT_EQ(readout.tileUpdatesPerSecond, 10);
    EXPECT_EQ(readout.tileBitRate, BitRate(4'000'000));
    EXPECT_FALSE(readout.isIdle) << "the tiles still moved";
    EXPECT_EQ(readout.inputLatency,
              (LatencySummary{TimeSpan::microseconds(std::int64_t{1500}), TimeSpan::microseconds(std::int64_t{4000})}));
}

TEST_F(StatisticsReporterTest, LinesWithoutAQualityOrPeerLogButShowNothing) {
    DisplayMicrophoneStatistics microphone;
    sound.lines = {std::make_shared<Line>(Line::Microphone{microphone})};
    // A picture without a quality is still logged, but it gives no overlay readout.
    sessions.batches.push_back({pictureLine(std::nullopt, true)});
    advanceSeconds(5);
    const auto lines = statisticsLog();
    ASSERT_EQ(lines.size(), 2u);
    // The session's line comes first and the sound source's second, hence the index.
    EXPECT_EQ(lines[1], microphone.logLine()) << "display-wide lines carry no peer";
    EXPECT_TRUE(reporter->overlayReadouts().isClosed() == false);
    auto readouts = reporter->overlayReadouts();
    EXPECT_EQ(takeReady(step, readouts).values, std::vector<Readouts>{Readouts{}});
    // A microphone line is never idle, so the main-queue watch stays on.
    EXPECT_EQ(information.watches, std::vector<bool>{true});
}

TEST_F(StatisticsReporterTest, EveryWindowTheMicrophoneAndCameraHubsCloseIsOneLineOfItsOwn) {
    // The fixture's reporter has to end first, or it would tick beside the new one and add its own
    // closings and lines.
    reporter->stop();
    step.runReady();
    DisplayMicrophoneStatistics microphone;
    microphone.listeners = 1;
    microphone.packets = 500;
    DisplayCameraStatistics camera;
    camera.captured = 150;
    DisplayCameraStatistics otherCamera;
    otherCamera.sent = 3;
    int closings = 0;
    MicrophoneStatisticsSource microphones([&]() -> asio::awaitable<std::vector<DisplayMicrophoneStatistics>> {
        ++closings;
        co_return std::vector<DisplayMicrophoneStatistics>{microphone};
    });
    CameraStatisticsSource cameras([&]() -> asio::awaitable<std::vector<DisplayCameraStatistics>> {
        co_return std::vector<DisplayCameraStatistics>{camera, otherCamera};
    });
    // A source may have no window to close; it then adds no line.
    CameraStatisticsSource quiet([]() -> asio::awaitable<std::vector<DisplayCameraStatistics>> {
        co_return std::vector<DisplayCameraStatistics>{};
    });
    reporter = std::make_unique<StatisticsReporter>(step.executor(), clock, information, sessions,
                                                    std::vector<SoundDiagnosticsSource*>{&microphones, &cameras, &quiet},
                                                    log);
    step.runReady();
    advanceSeconds(5);
    // One tick asks each source once, however many windows the source returns.
    EXPECT_EQ(closings, 1);
    // The lines follow the order of the sources in the list, and within the cameras the order of
    // their windows.
    EXPECT_EQ(statisticsLog(), (std::vector<std::string>{microphone.logLine(), camera.logLine(), otherCamera.logLine()}));
    auto readouts = reporter->overlayReadouts();
    EXPECT_EQ(takeReady(step, readouts).values, std::vector<Readouts>{Readouts{}}) << "no computer's overlay shows them";
}

TEST_F(StatisticsReporterTest, OnlyIdlePicturesTurnTheWatchOff) {
    // One batch is used per tick: the first holds only an idle picture and turns the watch off,
    // the second a moving one and turns it on again.
    sessions.batches.push_back({pictureLine(QualityLevel::low, true)});
    sessions.batches.push_back({pictureLine(QualityLevel::low, false)});
    advanceSeconds(5);
    advanceSeconds(5);
    EXPECT_EQ(information.watches, (std::vector<bool>{false, true}));
}

TEST_F(StatisticsReporterTest, StoppingWhileASleepIsPendingEndsWithoutAFurtherTick) {
    advanceSeconds(5);
    reporter->stop();
    step.runReady();
    // Twenty seconds would cover four more intervals, so a reporter still running would show up in
    // the count.
    advanceSeconds(20);
    EXPECT_EQ(sessions.closings.size(), 1u);
    EXPECT_EQ(information.watches.back(), false);
    // Started again, it ticks again.
    reporter->start();
    // Lets the restarted reporter begin its sleep now, so that the next five seconds make exactly
    // one interval.
    step.runReady();
    advanceSeconds(5);
    EXPECT_EQ(sessions.closings.size(), 2u);
}

} // namespace
} // namespace ov::statistics_reporter_test
