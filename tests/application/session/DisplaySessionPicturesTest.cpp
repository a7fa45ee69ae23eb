/*
 * Follows pictures through a display session: a stream announcement and an arriving video stream
 * lead to a pipeline, and the reports of that pipeline change the session's state, the log or what
 * the computer is sent. Scripted pictures stand in for decoding and write each pipeline step to
 * the transcript, where the order of steps can be checked. The handshake decides which profile an
 * announcement stands for and which frame limit a statement offers, so tests set those before they
 * deliver the message that uses them.
 */
#include "SessionTestKit.h"

#include "core/analytics/AnalyticsEvent.h"
#include "core/format/TileLayerProfile.h"
#include "wire/media/FrameHeader.h"

#include <gmock/gmock.h>

namespace ov::testing::display_session_pictures_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

class DisplaySessionPictures : public SessionFixture {
protected:
    // The announcement goes first, so the stream finds a known generation when it arrives and its
    // pipeline can be configured at once.
    void announceAndStream(std::uint8_t n, std::uint64_t generation) {
        deliver(n, streamAnnouncementMessage(generation));
        arriveVideo(n);
    }
};

TEST_F(DisplaySessionPictures, ReportsOfAnOlderPipelineAreDropped) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    arriveVideo(1);  // a second stream 0 replaces the first and its pipeline
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting",
                                          "pipeline 1 built", "pipeline 1 configured for 1", "pipeline 1 stopped",
                                          "pipeline 2 built", "pipeline 2 configured for 1"));
    // Yielded by hand to carry pipeline number 1 while pipeline 2 is current. Connection and
    // generation both still match, so the pipeline number is all that marks the report as old.
    yield(SessionInputs::Pipeline{sessionConnection(1), 1, P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)}});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    EXPECT_FALSE(session->state().hasPicture);
}

TEST_F(DisplaySessionPictures, ANewAnnouncementReconfiguresThePipelineInPlace) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    transcript();
    deliver(1, streamAnnouncementMessage(2));
    // Neither a stop nor a build appears: the running pipeline only takes the new configuration,
    // and the number of pipelines made stays 1.
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 configured for 2"));
    EXPECT_EQ(pictures->made(), 1);
}

TEST_F(DisplaySessionPictures, PipelineRequestsAndRefusalsReachTheComputer) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    transcript();
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::presenterFlushed});
    // A refused stream is both answered with a refusal to the computer and logged with its cause,
    // while a needed picture only leads to a request.
    pictures->report(P::AssemblerRejected{"unsupportedStream"});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > pictureRequest", "C1 > refusal"));
    EXPECT_TRUE(log->contains("the announced stream cannot be shown on " + sessionConnection(1).uuidString() +
                              ": unsupportedStream"));
}

TEST_F(DisplaySessionPictures, EachPipelinesFirstOverlayResetIsRecordedWithTheCoordinatorsCause) {
    std::vector<AnalyticsEvent> events;
    // Both callbacks are set before startSession, so the session has them from its beginning.
    environment.analytics = [&events](const AnalyticsEvent& event) { events.push_back(event); };
    int asked = 0;
    environment.bc7FailureCause = [&asked]() -> asio::awaitable<BC7FailureCause> {
        ++asked;
        // The answer depends on how often it was asked, so the two recorded events show which
        // question each belongs to.
        co_return asked == 1 ? BC7FailureCause::device : BC7FailureCause::compose;
    };
    startSession();
    connect(1);
    announceAndStream(1, 1);
    transcript();
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::overlayReset});
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::overlayReset});
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::needsStandAlone});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > pictureRequest", "C1 > pictureRequest", "C1 > pictureRequest"))
        << "every request reaches the computer";
    arriveVideo(1);  // a new pipeline's overlay may fail once again
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::overlayReset});
    run();
    // Five reports went in, or rather four, of which three were overlay resets: two on the first
    // pipeline and one on the second. The repeat and the needsStandAlone request ask for no cause,
    // which leaves 2 questions.
    EXPECT_EQ(asked, 2);
    EXPECT_THAT(events, ElementsAre(AnalyticsEvent::bc7Failed(BC7FailureCause::device),
                                    AnalyticsEvent::bc7Failed(BC7FailureCause::compose)));
}

TEST_F(DisplaySessionPictures, AClosedPictureStreamDropsThePictureAndItsStream) {
    startSession();
    connect(1);
    deliver(1, streamAnnouncementMessage(1));
    auto receiver = arriveVideo(1);
    transcript();
    pictures->report(P::StreamClosed{ConnectionClosureCause::linkLost()});
    // The closure concerns the picture stream alone; the connection itself is not closed here.
    run();
    EXPECT_TRUE(log->contains("picture stream of " + sessionConnection(1).uuidString() + " closed: linkLost"));
    // Later reports of that pipeline find no picture.
    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
    run();
    EXPECT_FALSE(session->state().hasPicture);
    EXPECT_THAT(transcript(), ElementsAre());
}

TEST_F(DisplaySessionPictures, AFailedPictureIsLoggedAndReduced) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    pictures->report(P::PictureFailed{});
    run();
    EXPECT_TRUE(log->contains("the picture of " + sessionConnection(1).uuidString() +
                              " cannot be shown, not even from a frame that stands alone"));
    EXPECT_TRUE(session->state().hasFailedPicture);
}

// The raster and the tile grid get the same 1920x1080 size. The overlay falls back to that size
// when no panel is known, so changing it also changes what the tiled test expects.
StreamProfile tiledProfile(TileLayerMode mode) {
    StreamProfile profile;
    profile.raster = {1920, 1080};
    profile.encoding = StreamEncoding::compressed(CompressedEncoding{});
    profile.tileLayer = TileLayerProfile(*TileGrid::make({1920, 1080}), mode, FrameRate(30), TileTier::better, true,
                                         TilePresentation::overlay, true, false);
    return profile;
}

TEST_F(DisplaySessionPictures, AComputerAsleepWithoutAConnectionKeepsNoPipelineOrStream) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    auto receiver = arriveVideo(1);  // replaces the first stream: two pipelines were built
    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
    run();
    // The sleep message has to come before the closure: it is what lets the session show the
    // computer as asleep once the connection is gone.
    deliver(1, sleepMessage());
    closedByTransport(1, ConnectionClosureCause::endedByPeer());
    EXPECT_EQ(board->statuses.back().phase, StagePhase::computerAsleep());
    EXPECT_EQ(pictures->made(), 2);
    // Two pipelines were made, one replaced by the second stream and one ended by the sleep. None
    // may be alive, so no reference to either may remain in the session.
    EXPECT_EQ(pictures->alive(), 0) << "a stopped pipeline (and what it decodes with) is kept by no one";
    EXPECT_TRUE(receiver->isClosed());
    EXPECT_EQ(session->connectionCount(), 0u);
}

TEST_F(DisplaySessionPictures, StreamsTakeTheFrameLimitTheStatementsOffered) {
    startSession();
    connect(1);
    // Makes the handshake state the panel again on every PanelChanged, even though the same panel
    // is yielded each time. That is how the changed frame limits below reach the session.
    handshakes[1]->restatesEveryPanel = true;
    handshakes[1]->frameLimit = 4'000'000;
    // The greeting went out before the limit was known: the next statement brings it.
    yield(SessionInputs::PanelChanged{ScriptedStage::panel()});
    run();
    auto early = arriveVideo(1, 1);
    EXPECT_EQ(early->frameLengthLimit(), 4'000'000u) << "a new stream gets the applied limit";

    handshakes[1]->frameLimit = 9'000'000;
    yield(SessionInputs::PanelChanged{ScriptedStage::panel()});
    run();
    EXPECT_EQ(early->frameLengthLimit(), 9'000'000u) << "a larger limit works at once";

    deliver(1, streamAnnouncementMessage(3));
    auto picture = arriveVideo(1);
    // A lower limit cannot apply at once, since frames announced under 9,000,000 may still be on
    // their way. Showing generation 3 does not help, as it was announced before the change;
    // generation 4 was announced after it, and its first frame brings both streams down to
    // 2,000,000.
    handshakes[1]->frameLimit = 2'000'000;
    yield(SessionInputs::PanelChanged{ScriptedStage::panel()});
    run();
    EXPECT_EQ(picture->frameLengthLimit(), 9'000'000u) << "frames of generation 3 may still be large";
    pictures->report(P::FirstFrameShown{CaptureGeneration(3), FrameSequenceNumber(0)});
    run();
    EXPECT_EQ(picture->frameLengthLimit(), 9'000'000u);
    deliver(1, streamAnnouncementMessage(4));
    pictures->report(P::FirstFrameShown{CaptureGeneration(4), FrameSequenceNumber(0)});
    run();
    EXPECT_EQ(picture->frameLengthLimit(), 2'000'000u) << "a smaller limit after a newer generation was shown";
    EXPECT_EQ(early->frameLengthLimit(), 2'000'000u);
}

TEST_F(DisplaySessionPictures, ConfiguredAndRefusedStreamsAreLoggedWithTheirCodecAndRaster) {
    startSession();
    connect(1);
    StreamProfile profile;
    profile.raster = {3840, 2160};
    profile.level = QualityLevel::high;
    profile.encoding = StreamEncoding::raw(PixelLayout::bgra);
    // The next announcement is read as this profile. It is assigned as a copy, so the changes to
    // the local profile below take effect only when it is assigned again.
    handshakes[1]->announcedProfile = profile;
    announceAndStream(1, 7);
    EXPECT_TRUE(log->contains("stream 7 on " + sessionConnection(1).uuidString() + ": raw 3840x2160 at high"));

    profile.encoding = StreamEncoding::compressed(CompressedEncoding{CompressedCodec::h264});
    profile.raster = {1280, 720};
    handshakes[1]->announcedProfile = profile;
    // From here the scripted pictures offer nothing, so stream 8 gets a refusal and no pipeline is
    // configured for it.
    pictures->offers = false;
    transcript();
    deliver(1, streamAnnouncementMessage(8));
    EXPECT_THAT(transcript(), ElementsAre("C1 > refusal"));
    EXPECT_TRUE(log->contains("stream 8 refused on " + sessionConnection(1).uuidString() +
                              ": h264 1280x720 is not offered or exceeds this panel"));
}

TEST_F(DisplaySessionPictures, TiledPicturesAreDrawnAtThePanelAndTheCoordinatorHearsOfThem) {
    std::vector<std::string> reports;
    // Each call becomes one short text, so the list shows both what was told and how often.
    environment.tileStreams = [&reports](InstallationID, bool carries, bool full) {
        reports.push_back(std::string(carries ? "tiles" : "no tiles") + (full ? ", full" : ""));
    };
    startSession();
    connect(1);
    handshakes[1]->announcedProfile = tiledProfile(TileLayerMode::layer);
    deliver(1, streamAnnouncementMessage(1));
    EXPECT_TRUE(reports.empty()) << "no picture yet";
    transcript();
    arriveVideo(1);
    // The overlay size is set before the pipeline is configured. It is the 2880x1800 of the
    // stage's panel, not the 1920x1080 of the stream.
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 built", "pipeline 1 overlay at 2880x1800",
                                          "pipeline 1 configured for 1"));
    EXPECT_THAT(reports, ElementsAre("tiles"));

    const DisplayPanel smaller(PixelSize{1280, 800}, PixelSize{1280, 800}, PointSize{1280, 800}, BackingScale{1.0},
                               true, RefreshRate(60));
    yield(SessionInputs::PanelChanged{smaller});
    run();
    // Without a panel the overlay goes back to the stream's raster, 1920x1080. Both panel changes
    // resize it, but the stream still carries tiles, so nothing new is reported.
    yield(SessionInputs::PanelChanged{std::nullopt});
    run();
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 overlay at 1280x800", "pipeline 1 overlay at 1920x1080"));
    EXPECT_THAT(reports, ElementsAre("tiles")) << "told only on change";

    handshakes[1]->announcedProfile = tiledProfile(TileLayerMode::full);
    deliver(1, streamAnnouncementMessage(2));
    StreamProfile plain;
    plain.encoding = StreamEncoding::compressed(CompressedEncoding{});
    handshakes[1]->announcedProfile = plain;
    deliver(1, streamAnnouncementMessage(3));
    // The tile mode changes from layer to full and then to a profile without tiles. Each change is
    // told once, which with the first report makes three.
    EXPECT_THAT(reports, ElementsAre("tiles", "tiles, full", "no tiles"));
}

TEST_F(DisplaySessionPictures, VideoForAConnectionNotHeldIsClosed) {
    startSession();
    auto receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    // Connection 3 was never greeted, so no one would read this stream. The session has to close
    // the receiver itself instead of dropping the input silently.
    yield(SessionInputs::VideoStream{sessionConnection(3), receiver});
    run();
    EXPECT_TRUE(receiver->isClosed());
}

} // namespace
} // namespace ov::testing::display_session_pictures_test
