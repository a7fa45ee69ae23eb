/*
 * Walks a display session through its whole life: greeting, first picture, sleep and wake, loss,
 * reconnection, silence and farewell. The fakes write each side effect into one shared list, and
 * transcript() hands over the lines gathered since it was last called, so a test checks exact
 * order and also that nothing else happened. Time moves only when a test advances it, which makes
 * the limits for overlay, linger, silence and farewell exact to the step. Tests about a later
 * stage first empty the transcript of the opening.
 */
#include "SessionTestKit.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gmock/gmock.h>

namespace ov::testing::display_session_road_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

class DisplaySessionRoad : public SessionFixture {
protected:
    /// Greets on connection 1, announces generation 1, brings stream 0 and shows its first frame.
    void streamFirstPicture() {
        // Leaves its own lines in the transcript, so a caller that wants to check what follows
        // must take them out first.
        startSession();
        connect(1);
        deliver(1, streamAnnouncementMessage(1));
        arriveVideo(1);
        pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(5)});
        run();
    }

    /// Starts `quit` and notes when it returns.
    void startQuit() {
        // The coroutine may still be waiting when this returns, as in the test of the unwritten
        // farewell. It therefore reports through a member of the fixture and not through a local.
        asio::co_spawn(step.executor(), [this]() -> asio::awaitable<void> {
            co_await session->quit();
            quitReturned = true;
            // Written after the wait, so the transcript shows that quit returns only once the
            // cleanup lines are down.
            lines.add("quit returned");
        }, asio::detached);
        run();
    }

    bool quitReturned = false;
};

TEST_F(DisplaySessionRoad, GreetingToFirstPictureToFarewell) {
    startSession();
    connect(1);
    // The panel is held awake and the surface opened before the greeting goes out.
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting"));
    EXPECT_TRUE(log->contains("connection " + sessionConnection(1).uuidString() + " of Computer " +
                              computer.uuidString() + " adopted"));

    deliver(1, streamAnnouncementMessage(1));
    // An announcement alone builds nothing; the pipeline appears once the video stream of that
    // generation arrives.
    EXPECT_THAT(transcript(), ElementsAre());
    arriveVideo(1);
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 built", "pipeline 1 configured for 1"));

    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(5)});
    run();
    // The first frame shown, not the arrival of the stream, is what the computer is told of and
    // what makes the board remember it.
    EXPECT_THAT(transcript(), ElementsAre("C1 > frameAccepted", "board remembers computer"));
    ASSERT_FALSE(board->statuses.empty());
    EXPECT_EQ(board->statuses.back().phase, StagePhase::connected());
    EXPECT_EQ(board->statuses.back().shownConnection, sessionConnection(1));
    EXPECT_EQ(board->statuses.back().link, LinkKind::wifi);

    // The liveness check probes the computer every 2 s while it is heard.
    advance(TimeSpan::seconds(2L));
    EXPECT_THAT(transcript(), ElementsAre("C1 > timeProbe"));

    startQuit();
    // The goodbye goes out while the picture is still up. Then the pipeline stops, the picture and
    // the holds are released, and the session is dormant before quit returns.
    EXPECT_THAT(transcript(),
                ElementsAre("C1 > goodbyeNotice", "pipeline 1 stopped", "surface removes its picture",
                            "power forgets computer", "panel awake released", "surface closed", "dormant",
                            "quit returned"));
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(log->contains("session of Computer " + computer.uuidString() + " ended: this display quit"));
    EXPECT_TRUE(session->isDormant());
    // With no connection bound any more, the mailbox agrees to retire.
    EXPECT_EQ(session->mailbox()->boundConnections(), 0);
    EXPECT_TRUE(session->mailbox()->retireIfIdle());
}

TEST_F(DisplaySessionRoad, ComputerSleepsAndWakes) {
    streamFirstPicture();
    transcript();

    deliver(1, sleepMessage());
    // The pipeline removes its picture but is not stopped, and the surface stays open, so waking
    // needs no new pipeline.
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 removes its picture", "panel awake released (computer asleep)"));
    EXPECT_EQ(board->statuses.back().phase, StagePhase::computerAsleep());
    EXPECT_TRUE(session->hasSurface());

    // Asleep, the computer is never silent: it is still probed, but never lost.
    advance(TimeSpan::seconds(30L));
    // Any number of probes is accepted, but a line of another kind, such as a stopped pipeline,
    // fails the test. The 30 s are far beyond the 6 s of silence that close the connection of a
    // computer that is awake.
    for (const auto& line : transcript()) {
        EXPECT_EQ(line, "C1 > timeProbe");
    }
    EXPECT_TRUE(session->isAdopted(sessionConnection(1)));

    deliver(1, wakeMessage());
    // The panel is lit first, then a picture is requested because the old one was removed, and the
    // hold released at sleep is taken again.
    EXPECT_THAT(transcript(), ElementsAre("panel lit", "C1 > pictureRequest", "panel awake held"));
    EXPECT_EQ(board->statuses.back().phase, StagePhase::connected());
    EXPECT_TRUE(log->contains("the wake notice of Computer " + computer.uuidString() + ": lighting the panel"));
}

TEST_F(DisplaySessionRoad, LostConnectionLingersThenEnds) {
    streamFirstPicture();
    transcript();

    closedByTransport(1, ConnectionClosureCause::linkLost());
    // The pipeline stops at once, yet no line says that the surface lost its picture: that waits
    // for the end of the linger.
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 stopped"));
    EXPECT_FALSE(session->isAdopted(sessionConnection(1)));
    // The picture stays up, with no overlay for the first 2 s.
    EXPECT_EQ(board->statuses.back().phase, StagePhase::connected());
    EXPECT_TRUE(session->hasSurface());

    advance(TimeSpan::seconds(2L));
    // At 2 s the loss becomes visible as a change of status alone; nothing is torn down yet.
    EXPECT_EQ(board->statuses.back().phase, StagePhase::lost(LossCause::linkLost));
    EXPECT_THAT(transcript(), ElementsAre());

    // 2 s + 8 s = 10 s since the loss, which is where the linger ends and the session is taken
    // down.
    advance(TimeSpan::seconds(8L));
    EXPECT_THAT(transcript(), ElementsAre("surface removes its picture", "power forgets computer",
                                          "panel awake released", "surface closed", "dormant"));
    EXPECT_TRUE(log->contains("ended: the connection was lost"));
}

TEST_F(DisplaySessionRoad, ReconnectingWithinTheLingerKeepsTheSession) {
    streamFirstPicture();
    closedByTransport(1, ConnectionClosureCause::linkLost());
    // Inside the linger: the loss is already shown, but 7 s remain before the session would end.
    advance(TimeSpan::seconds(3L));
    transcript();

    connect(2);
    deliver(2, streamAnnouncementMessage(2));
    arriveVideo(2);
    // No line for the surface or the panel: the new connection takes over what the session still
    // holds, and only the pipeline is new.
    EXPECT_THAT(transcript(), ElementsAre("C2 > displayGreeting", "pipeline 2 built", "pipeline 2 configured for 2"));
    pictures->report(P::FirstFrameShown{CaptureGeneration(2), FrameSequenceNumber(0)});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C2 > frameAccepted"));

    // Past the first loss's linger end, with the new connection heard.
    for (int beat = 0; beat < 4; ++beat) {
        // Four beats of 2 s after the first 3 s reach 11 s since the loss, past the 10 s at which
        // the session would have ended. The beat delivered each time keeps the new connection from
        // being closed as silent.
        advance(TimeSpan::seconds(2L));
        deliver(2, wire::HealthBeat{});
    }
    EXPECT_FALSE(session->isDormant());
    EXPECT_EQ(session->lifetime(), 0);
    EXPECT_EQ(board->statuses.back().phase, StagePhase::connected());
}

TEST_F(DisplaySessionRoad, SilentComputerIsClosedAsPeerSilent) {
    streamFirstPicture();
    transcript();
    // Nothing is heard: probes at 2 s and 4 s, then the check at 6 s finds 6 s of silence.
    advance(TimeSpan::seconds(6L));
    // The check at 6 s closes instead of probing a third time. The surface has no line here, so
    // the picture stays up as after a lost link.
    EXPECT_THAT(transcript(), ElementsAre("C1 > timeProbe", "C1 > timeProbe", "pipeline 1 stopped"));
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent));
}

/// A peer connection whose final message is never reported written.
class UnwrittenFarewellConnection final : public DisplayPeerConnection {
public:
    // Hands every call on to the fake except sendFinal, so the session meets an ordinary
    // connection up to its farewell.
    explicit UnwrittenFarewellConnection(std::shared_ptr<FakeDisplayPeerConnection> fake) : fake_(std::move(fake)) {}
    wire::SessionToken sessionToken() const override { return fake_->sessionToken(); }
    wire::ProtocolVersions peerVersions() const override { return fake_->peerVersions(); }
    std::optional<NetworkInterfaceID> interface() const override { return fake_->interface(); }
    ConnectionSecurityMode securityMode() const override { return fake_->securityMode(); }
    AsyncQueue<PeerConnectionEvent>& events() override { return fake_->events(); }
    void send(const wire::ControlMessage& message) override { fake_->send(message); }
    void sendFinal(const wire::ControlMessage& message, Processed processed) override {
        fake_->send(message);
        // Kept and never called. Holding it, rather than letting it go, means the callback is
        // neither run nor destroyed while the session waits.
        held_ = std::move(processed);
    }
    void close(ConnectionCloseReason reason) override { fake_->close(reason); }
    bool isControlSealed() const override { return fake_->isControlSealed(); }
    std::optional<InterfaceMedium> interfaceMedium() const override { return fake_->interfaceMedium(); }
    std::optional<PeerIPAddress> peerAddress() const override { return fake_->peerAddress(); }
    AsyncQueue<std::shared_ptr<FrameReceiver>>& incomingVideoStreams() override { return fake_->incomingVideoStreams(); }
    AsyncQueue<std::shared_ptr<SoundReceiver>>& incomingSoundConnections() override {
        return fake_->incomingSoundConnections();
    }
    AsyncQueue<std::shared_ptr<MicrophoneSender>>& incomingMicrophoneConnections() override {
        return fake_->incomingMicrophoneConnections();
    }
    AsyncQueue<std::shared_ptr<CameraSender>>& incomingCameraConnections() override {
        return fake_->incomingCameraConnections();
    }
    void admitCameraConnections(bool admitted) override { fake_->admitCameraConnections(admitted); }
    AsyncQueue<std::shared_ptr<FilesConnection>>& incomingFilesConnections() override {
        return fake_->incomingFilesConnections();
    }
    void admitFilesConnections(const std::optional<PeerIdentityKey>& from) override {
        fake_->admitFilesConnections(from);
    }
    AsyncQueue<std::shared_ptr<ClipboardChannel>>& incomingClipboardChannels() override {
        return fake_->incomingClipboardChannels();
    }
    void markGreeted(std::shared_ptr<LogSink> log) override { fake_->markGreeted(std::move(log)); }

private:
    std::shared_ptr<FakeDisplayPeerConnection> fake_;
    Processed held_;
};

TEST_F(DisplaySessionRoad, FinalFarewellHoldsTheCloseForAtMostOneSecond) {
    startSession();
    auto fake = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{});
    fake->onSend([this](const wire::ControlMessage& m) { lines.add("C1 > " + std::string(wire::toToken(m.kind()))); });
    const ConnectionID id = sessionConnection(1);
    // Bound by hand, since connect(n) would put the plain fake in place of the wrapper.
    ASSERT_TRUE(session->mailbox()->bind(GreetedConnection{
        id, std::make_shared<UnwrittenFarewellConnection>(fake),
        std::make_shared<ScriptedHandshake>(id, LinkKind::wifi, session::SharedFeatures{}), computerGreetingMessage(1),
        std::make_shared<LockedValue<MonotonicInstant>>(clock->now()), clock->now()}));
    run();
    transcript();

    startQuit();
    // The session goes no further than its goodbye while the write is outstanding: no pipeline,
    // surface or panel line follows.
    EXPECT_THAT(transcript(), ElementsAre("C1 > goodbyeNotice"));
    EXPECT_FALSE(fake->isClosed());
    EXPECT_FALSE(quitReturned);

    // One millisecond short of the limit nothing has moved; the next step makes it exactly 1000
    // ms.
    advance(TimeSpan::milliseconds(999L));
    EXPECT_FALSE(fake->isClosed());
    EXPECT_FALSE(quitReturned);

    advance(TimeSpan::milliseconds(1L));
    // The close carries the same cause as a farewell that was written in time.
    EXPECT_EQ(fake->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(quitReturned);
}

} // namespace
} // namespace ov::testing::display_session_road_test
