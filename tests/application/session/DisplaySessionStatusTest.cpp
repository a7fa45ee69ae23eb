#include "SessionTestKit.h"

#include "application/stage/StageBoardState.h"

#include <functional>

namespace ov::testing::display_session_status_test {
namespace {

StreamProfile profileAt(QualityLevel level, PixelSize raster) {
    StreamProfile profile;
    profile.level = level;
    profile.raster = raster;
    profile.encoding = StreamEncoding::compressed(CompressedEncoding{});
    return profile;
}

/// A panel in a scaled mode whose backing store is larger than the surface: 5120x2880 behind a
/// 2560x1440 surface, so large that an unknown stream is taken to be the surface's size.
DisplayPanel scaledPanel() {
    return DisplayPanel(PixelSize{5120, 2880}, PixelSize{2560, 1440}, PointSize{2560, 1440}, BackingScale{1.0},
                        false, RefreshRate(60), std::nullopt, std::nullopt, 0, PixelSize{5120, 2880});
}

class PublishedStatus : public SessionFixture {
public:
    // The steps the cases take, on the computer's first connection.
    void announce(std::uint64_t generation, StreamProfile profile) {
        handshakes[1]->announcedProfile = profile;
        deliver(1, streamAnnouncementMessage(generation));
    }
    void streamVideo() { arriveVideo(1); }
    void showPanel(std::optional<DisplayPanel> panel) {
        yield(SessionInputs::PanelChanged{std::move(panel)});
        run();
    }
    void showFirstFrame(std::uint64_t generation) {
        pictures->report(session::PictureReports::FirstFrameShown{CaptureGeneration(generation), FrameSequenceNumber(0)});
        run();
    }
    void refuseLaterStreams() { pictures->offers = false; }
    void loseConnection() { closedByTransport(1, ConnectionClosureCause::linkLost()); }

protected:
    const DisplaySessionStatus& published() const { return board->statuses.back(); }
};

/// One way the session comes to its live connection, picture and panel, and what it then publishes.
struct StatusCase {
    const char* name;
    std::function<void(PublishedStatus&)> steps;
    std::optional<QualityLevel> quality;
    bool isPanelScaled;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class PublishedStatusCases : public PublishedStatus, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PublishedStatusCases, QualityAndScaledPanelFollowTheLiveConnection) {
    const auto& c = GetParam();
    startSession();
    connect(1);
    c.steps(*this);
    ASSERT_FALSE(board->statuses.empty());
    EXPECT_EQ(published().quality, c.quality);
    EXPECT_EQ(published().isPanelScaled, c.isPanelScaled);
}

using Q = QualityLevel;
// Streams at the scaled panel's backing size show 1:1; at its surface size they do not.
const PixelSize backing{5120, 2880};
const PixelSize surface{2560, 1440};

INSTANTIATE_TEST_SUITE_P(
    Sessions, PublishedStatusCases,
    ::testing::Values(
        StatusCase{"pictureLevel",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::high, backing));
                       t.streamVideo();
                       t.showPanel(scaledPanel());
                   },
                   Q::high, false},
        StatusCase{"configuredLevelWithoutPicture",
                   [](PublishedStatus& t) {
                       t.showPanel(scaledPanel());
                       t.announce(1, profileAt(Q::low, surface));
                   },
                   Q::low, true},
        // The panel is judged without a stream: the large backing stands for the surface's size.
        StatusCase{"nothingConfigured", [](PublishedStatus& t) { t.showPanel(scaledPanel()); }, std::nullopt, true},
        // The medium stream is refused, so the picture keeps showing the high one.
        StatusCase{"pictureStaysHighWhileMediumIsConfigured",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::high, surface));
                       t.streamVideo();
                       t.showPanel(scaledPanel());
                       t.refuseLaterStreams();
                       t.announce(2, profileAt(Q::medium, backing));
                   },
                   Q::high, false},
        StatusCase{"pictureReconfiguredToMedium",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::high, surface));
                       t.streamVideo();
                       t.showPanel(scaledPanel());
                       t.announce(2, profileAt(Q::medium, backing));
                   },
                   Q::medium, false},
        // The picture stays up after the link is lost, and so do the panel facts.
        StatusCase{"noLiveConnection",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::high, backing));
                       t.streamVideo();
                       t.showFirstFrame(1);
                       t.showPanel(scaledPanel());
                       t.loseConnection();
                   },
                   std::nullopt, true},
        StatusCase{"nativeModeIsNeverScaled",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::highest, surface));
                       t.streamVideo();
                   },
                   Q::highest, false},
        StatusCase{"noPanelFacts",
                   [](PublishedStatus& t) {
                       t.announce(1, profileAt(Q::medium, surface));
                       t.showPanel(std::nullopt);
                   },
                   Q::medium, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// What the stage board makes of the statuses a session publishes on its way to its first picture
// on a scaled panel: the connected toast names the link and the picture's quality, the waiting
// screen carries the scaled-mode notice, and a diagnostics export lists the computer with both.
TEST_F(PublishedStatus, TheStageBoardShowsTheConnectedToastAndTheScaledModeNotice) {
    startSession();
    connect(1);
    showPanel(scaledPanel());
    announce(1, profileAt(QualityLevel::high, surface));
    streamVideo();
    showFirstFrame(1);

    StageBoardState stage;
    for (const auto& status : board->statuses) {
        stage.record(status);
    }
    const auto snapshot = stage.snapshot({}, false);
    ASSERT_EQ(snapshot.windows.size(), 1u);
    const StageToast connected{StageToast::Connected{LinkKind::wifi, QualityLevel::high}};
    EXPECT_EQ(snapshot.windows[0].toast, connected);
    const std::vector<WaitingScreenNotice> scaled{{WaitingScreenNotice::ScaledDisplayMode{}}};
    EXPECT_EQ(snapshot.waitingScreen.notices, scaled);
    const std::vector<DiagnosticsPeer> listed{{sessionComputerPeer(1).name, LinkKind::wifi, QualityLevel::high}};
    EXPECT_EQ(stage.diagnosticsPeers(), listed);
}

} // namespace
} // namespace ov::testing::display_session_status_test
