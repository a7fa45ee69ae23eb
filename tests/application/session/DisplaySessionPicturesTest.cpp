#include "SessionTestKit.h"

#include "wire/media/FrameHeader.h"

#include <gmock/gmock.h>

namespace ov::testing::display_session_pictures_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

class DisplaySessionPictures : public SessionFixture {
protected:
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
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 configured for 2"));
    EXPECT_EQ(pictures->made(), 1);
}

TEST_F(DisplaySessionPictures, PipelineRequestsAndRefusalsReachTheComputer) {
    startSession();
    connect(1);
    announceAndStream(1, 1);
    transcript();
    pictures->report(P::PictureNeeded{wire::WirePictureRequestReason::presenterFlushed});
    pictures->report(P::AssemblerRejected{"unsupportedStream"});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > pictureRequest", "C1 > refusal"));
    EXPECT_TRUE(log->contains("the announced stream cannot be shown on " + sessionConnection(1).uuidString() +
                              ": unsupportedStream"));
}

TEST_F(DisplaySessionPictures, AClosedPictureStreamDropsThePictureAndItsStream) {
    startSession();
    connect(1);
    deliver(1, streamAnnouncementMessage(1));
    auto receiver = arriveVideo(1);
    transcript();
    pictures->report(P::StreamClosed{ConnectionClosureCause::linkLost()});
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

TEST_F(DisplaySessionPictures, VideoForAConnectionNotHeldIsClosed) {
    startSession();
    auto receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    yield(SessionInputs::VideoStream{sessionConnection(3), receiver});
    run();
    EXPECT_TRUE(receiver->isClosed());
}

} // namespace
} // namespace ov::testing::display_session_pictures_test
