/*
 * Feeds a running session facts from its own side, such as brightness changes, wake requests and
 * display sleep, and checks what it sends to the computer, logs and records. Most tests bring
 * connection 1 to a showing picture, yield an input, run the executor and compare the transcript.
 * Others follow the greeting and the farewell, where the order of messages and the time allowed
 * for them matter. Time passes only when a test advances the clock, so limits can be checked to
 * the millisecond. Tests that loop over cases take the session down fully before the next one
 * starts.
 */
#include "SessionTestKit.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include <gmock/gmock.h>

namespace ov::testing::display_session_facts_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

class DisplaySessionFacts : public SessionFixture {
protected:
    // Connects, announces the stream, delivers video and reports the first frame, with n serving
    // as both connection number and capture generation. It ends by emptying the transcript, so a
    // test sees only what its own inputs cause. With the default argument no optional feature is
    // agreed.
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
    // Connection 4 was never made. Its status must be dropped, not sent over C1 instead, so one
    // message is expected for the two inputs.
    yield(SessionInputs::DesktopControl{sessionConnection(4), DesktopControlStatus::active()});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > desktopControlState"));
}

TEST_F(DisplaySessionFacts, StandAlonePictureIsAskedOfTheLiveConnection) {
    startSession();
    // The first request comes while there is no connection to ask. Running the executor here makes
    // the session handle it before connection 1 exists; the second request finds a live connection
    // and is sent.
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
    // Three inputs make two messages: the repeat of 500,000 says nothing new, while the change to
    // no known brightness is told like any other.
    yield(SessionInputs::BrightnessChanged{PanelBrightness(500'000)});
    yield(SessionInputs::BrightnessChanged{std::nullopt});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > brightnessState", "C1 > brightnessState"));
}

TEST_F(DisplaySessionFacts, FarewellOnAClosedConnectionIsLoggedAndTheSessionEndsAllTheSame) {
    startSession();
    auto peer = connect(1);
    // Closed before quit(), so the goodbye cannot be sent. The failure must end up in the log and
    // must not keep quit() from returning.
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

TEST_F(DisplaySessionFacts, AGoodbyeIsWrittenBeforeItsConnectionClosesOrTheLogSaysItWasNot) {
    struct Case {
        const char* what;
        bool written;
        /// Writing the goodbye failed (the connection's peer had gone): said at once, not after the second.
        std::optional<ChannelFailure> failure;
    };
    // The text of this failure has to appear in the log line expected further down.
    const ChannelFailure broken{ChannelFailure::Cause::endedByPeer, "Broken pipe"};
    for (const auto& c : {Case{"written at once", true, std::nullopt}, Case{"never written", false, std::nullopt},
                          Case{"failed to write", false, broken}}) {
        SCOPED_TRACE(c.what);
        startSession();
        auto peer = connect(1);
        transcript();
        if (!c.written) {
            // Has to happen before quit(), which otherwise would have its goodbye written during
            // the first run().
            peer->holdFinalWrites();
        }
        bool returned = false;
        // The coroutine refers to locals of this loop pass, so it has to finish before the pass
        // ends. While the write is held it stays suspended, and "returned" remains false.
        asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
            co_await session->quit();
            returned = true;
        }, asio::detached);
        run();
        if (c.failure) {
            // The clock has not moved since quit() began, so what follows shows that a failed
            // write ends the wait at once, with its own log line instead of the one about the time
            // limit.
            peer->releaseFinalWrites(c.failure);
            run();
            EXPECT_TRUE(returned);
            EXPECT_TRUE(peer->isClosed());
            EXPECT_TRUE(log->contains("goodbyeNotice not written on " + sessionConnection(1).uuidString() +
                                      ": Broken pipe; the connection closes without it"));
            EXPECT_FALSE(log->contains("within 1000 ms"));
            // Each case needs a session of its own: the mailbox is finished and the session
            // stopped, with a run after each so that pending work completes, and only then is it
            // released. The log is cleared so that a warning from one case cannot satisfy the
            // next.
            session->mailbox()->finish();
            run();
            session->stop();
            run();
            session.reset();
            log->clear();
            continue;
        }
        EXPECT_EQ(returned, c.written);
        EXPECT_EQ(peer->isClosed(), c.written) << "closed only once the goodbye is written";
        // The limit is 1000 ms, as the warning says. After 999 ms a held goodbye must still have
        // its connection open; the last millisecond then closes it.
        advance(FarewellTiming::sendLimit - TimeSpan::milliseconds(1));
        EXPECT_EQ(peer->isClosed(), c.written) << "the goodbye is given its whole time";
        advance(TimeSpan::milliseconds(1));
        EXPECT_TRUE(returned);
        EXPECT_TRUE(peer->isClosed());
        const std::string warning = "goodbyeNotice not written on " + sessionConnection(1).uuidString() +
                                    " within 1000 ms; the connection closes without it";
        EXPECT_EQ(log->contains(warning), !c.written);
        peer->releaseFinalWrites();
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        log->clear();
    }
}

TEST_F(DisplaySessionFacts, EveryGreetingIsAnsweredOnlyOnceTheOffersHaveSettled) {
    // The offers settle when the test says so, as a probe that takes its time.
    std::optional<AsyncQueue<bool>> settled;
    environment.settleOffers = [&]() -> asio::awaitable<void> {
        lines.add("offers settling");
        // Made anew for every greeting, since the queue of the previous round has been closed.
        settled.emplace();
        // The value does not matter: closing the queue from the test is what ends this wait.
        [[maybe_unused]] auto done = co_await settled->next(asio::use_awaitable);
    };
    startSession();
    for (const std::uint8_t n : {1, 2}) {
        SCOPED_TRACE(n);
        connect(n);
        // The line shows that the session reached the settling step, and its standing alone shows
        // that no greeting went out before it. The second pass proves that a later connection
        // waits as well.
        EXPECT_THAT(transcript(), ElementsAre("offers settling")) << "nothing answered meanwhile";
        settled->feeder().close();
        run();
        const auto after = transcript();
        ASSERT_FALSE(after.empty());
        EXPECT_NE(std::find(after.begin(), after.end(), "C" + std::to_string(n) + " > displayGreeting"), after.end());
    }
}

TEST_F(DisplaySessionFacts, DisplaySleepAnnouncesItsReasonAsTheLastMessage) {
    startSession();
    showPicture(1);
    yield(SessionInputs::DisplayWillSleep{wire::WireSleepReason::displaySleep});
    run();
    const auto lines = transcript();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "C1 > sleepNotice");
    // The connection is closed from this side, with the end of the session as the cause.
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(log->contains("ended: this display went to sleep"));
}

TEST_F(DisplaySessionFacts, ARefusedComputerIsRecordedAndLoggedWithWhyItWasRefused) {
    struct Case {
        const char* what;
        ProtocolVersionRange display;
        bool onlyForBeingPlain;
        std::vector<AnalyticsEvent> recorded;
        std::string logged;
    };
    // The computer speaks protocols 1 to 3.
    const std::vector<Case> cases{
        {"the computer is too old", *ProtocolVersionRange::make(ProtocolVersion{6}, ProtocolVersion{5}), true,
         {AnalyticsEvent::displayRefusedConnection(DisplayRefusalReason::plainRefused),
          AnalyticsEvent::incompatiblePeer(UpdateRequirement::peer)},
         " refused: the Computer needs an update"},
        {"this display is too old", *ProtocolVersionRange::make(ProtocolVersion{0}, ProtocolVersion{0}), false,
         {AnalyticsEvent::incompatiblePeer(UpdateRequirement::thisMachine)},
         " refused: this machine needs an update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AnalyticsEvent> recorded;
        // The versions and the analytics callback are put in place before the session starts,
        // because the refusal is decided as soon as the greeting is handled.
        environment.build = BuildVersions{AppVersion{}, c.display};
        environment.analytics = [&](const AnalyticsEvent& event) { recorded.push_back(event); };
        startSession();
        const ConnectionID id = sessionConnection(1);
        auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{},
                                                                FakeDisplayPeerConnection::DisplayFacts{});
        peer->onSend([this](const wire::ControlMessage& message) {
            lines.add("C1 > " + std::string(wire::toToken(message.kind())));
        });
        // The connection is put together by hand because onlyForBeingPlain must be set on the
        // handshake before the session is given it. In the first case this adds the plain refusal
        // to the recorded events, ahead of the incompatible peer.
        auto handshake = std::make_shared<ScriptedHandshake>(id, LinkKind::wifi, session::SharedFeatures{});
        handshake->onlyForBeingPlain = c.onlyForBeingPlain;
        ASSERT_TRUE(session->mailbox()->bind(GreetedConnection{id, peer, handshake, computerGreetingMessage(1),
                                                               std::make_shared<LockedValue<MonotonicInstant>>(clock->now()),
                                                               clock->now()}));
        run();
        const auto sent = transcript();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "C1 > refusal"), sent.end());
        EXPECT_EQ(recorded, c.recorded) << "the plain refusal first";
        std::vector<std::string> warnings;
        for (const auto& entry : log->entries()) {
            if (entry.level == LogLevel::warning) {
                warnings.push_back(entry.message);
            }
        }
        // Comparing the whole list also proves that a refusal causes a single warning, even in the
        // case that records two events.
        EXPECT_EQ(warnings, std::vector<std::string>{"Computer " + computer.uuidString() + c.logged});
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        log->clear();
    }
}

} // namespace
} // namespace ov::testing::display_session_facts_test
