#include "SessionTestKit.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gmock/gmock.h>

namespace ov::testing::display_session_facts_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

class DisplaySessionFacts : public SessionFixture {
protected:
    void showPicture(std::uint8_t n, session::SharedFeatures features = {}) {
        connect(n, features);
        deliver(n, streamAnnouncementMessage(n));
        arriveVideo(n);
        pictures->report(P::FirstFrameShown{CaptureGeneration(n), FrameSequenceNumber(0)});
        run();
        transcript();
    }
};

TEST_F(DisplaySessionFacts, WakeRequestNeedsTheSecureScreenFeature) {
    startSession();
    session::SharedFeatures features;
    features.secureScreen = true;
    showPicture(1, features);
    yield(SessionInputs::WakeComputer{});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > wakeRequest"));
    EXPECT_TRUE(log->contains("asking Computer " + computer.uuidString() + " to wake its screens on " +
                              sessionConnection(1).uuidString()));
}

TEST_F(DisplaySessionFacts, WakeRequestWithoutTheFeatureSaysNothing) {
    startSession();
    showPicture(1);
    yield(SessionInputs::WakeComputer{});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    EXPECT_FALSE(log->contains("to wake its screens"));
}

TEST_F(DisplaySessionFacts, DesktopControlStatusGoesOnlyToAConnectionStillHeld) {
    startSession();
    showPicture(1);
    yield(SessionInputs::DesktopControl{sessionConnection(1), DesktopControlStatus::off(DesktopControlEnd::declined)});
    yield(SessionInputs::DesktopControl{sessionConnection(4), DesktopControlStatus::active()});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > desktopControlState"));
}

TEST_F(DisplaySessionFacts, StandAlonePictureIsAskedOfTheLiveConnection) {
    startSession();
    yield(SessionInputs::StandAlonePictureWanted{});
    run();
    showPicture(1);
    yield(SessionInputs::StandAlonePictureWanted{});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > pictureRequest"));
}

TEST_F(DisplaySessionFacts, BrightnessIsToldOnlyWhenItChanges) {
    startSession();
    showPicture(1);
    yield(SessionInputs::BrightnessChanged{PanelBrightness(500'000)});
    yield(SessionInputs::BrightnessChanged{PanelBrightness(500'000)});
    yield(SessionInputs::BrightnessChanged{std::nullopt});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > brightnessState", "C1 > brightnessState"));
}

TEST_F(DisplaySessionFacts, FarewellOnAClosedConnectionIsLoggedAndTheSessionEndsAllTheSame) {
    startSession();
    auto peer = connect(1);
    peer->close(ConnectionCloseReason::linkChanged);
    transcript();
    bool returned = false;
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        co_await session->quit();
        returned = true;
    }, asio::detached);
    run();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(log->contains("goodbyeNotice not sent on " + sessionConnection(1).uuidString() +
                              ": connectionClosed"));
    EXPECT_TRUE(session->isDormant());
}

TEST_F(DisplaySessionFacts, DisplaySleepAnnouncesItsReasonAsTheLastMessage) {
    startSession();
    showPicture(1);
    yield(SessionInputs::DisplayWillSleep{wire::WireSleepReason::displaySleep});
    run();
    const auto lines = transcript();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "C1 > sleepNotice");
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(log->contains("ended: displayAsleep"));
}

} // namespace
} // namespace ov::testing::display_session_facts_test
