/*
 * Exercises how a display session takes in what a connected computer offers beside its picture:
 * camera, microphone, clipboard, sound, files and desktop control. The fake hubs, sound maker and
 * files host write one line per call into the transcript they share with the fixture, so a test
 * can check both which calls came and in what order. A test starts the session, connects numbered
 * peers, then either queues a SessionInputs value with yield and calls run(), or delivers a wire
 * message, and compares the transcript, the log and the state of the fakes. Bare transcript()
 * calls discard the lines of set-up. Whatever a test changes in the environment must be in place
 * before startSession().
 */
#include "SessionTestKit.h"

#include "application/session/SessionDevices.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"
#include "ports/testing/FakeCameraSender.h"
#include "ports/testing/FakeClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/testing/FakeMicrophoneSender.h"

#include "wire/control/CameraMessages.h"

#include <gmock/gmock.h>

namespace ov::testing::display_session_intake_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

// One object plays all three hub roles, so camera, microphone and desktop control calls land in a
// single ordered list. The two listen overloads and the two request overloads are told apart by
// their parameter types alone.
class RecordingHubs final : public SessionCameraHub, public SessionMicrophoneHub, public SessionDesktopControl {
public:
    explicit RecordingHubs(SessionTranscript& transcript) : transcript_(transcript) {}
    // As in the other awaitable methods here, the body runs when the session awaits the result,
    // not when it calls the method. A line in the transcript therefore proves that the call was
    // awaited.
    asio::awaitable<void> withdraw(InstallationID) override {
        transcript_.add("hub withdraws");
        co_return;
    }
    asio::awaitable<void> ask(InstallationID) override {
        transcript_.add("hub asks");
        co_return;
    }
    asio::awaitable<void> listen(std::shared_ptr<CameraSender>, InstallationID, std::shared_ptr<LogSink>) override {
        transcript_.add("camera lent");
        co_return;
    }
    asio::awaitable<void> listen(std::shared_ptr<MicrophoneSender>, InstallationID, bool away) override {
        transcript_.add(std::string("microphone lent") + (away ? " (away)" : ""));
        co_return;
    }
    asio::awaitable<void> setAway(std::shared_ptr<MicrophoneSender>, bool away) override {
        transcript_.add(std::string("microphone away ") + (away ? "on" : "off"));
        co_return;
    }
    // Records whether a connection was named, not which one. A release without a connection gives
    // a different line, so expectations can tell the two apart.
    asio::awaitable<void> release(InstallationID, std::optional<ConnectionID> connection) override {
        transcript_.add(std::string("desktop control released") + (connection ? " on a connection" : ""));
        co_return;
    }
    asio::awaitable<void> locked(InstallationID) override {
        transcript_.add("desktop control locked");
        co_return;
    }
    // Records the presence of each key, not its value: a stated key gives " with its key", and a
    // proven one adds " proven". The tests for proof rest on that suffix.
    asio::awaitable<void> request(bool active, InstallationID, std::string name, ConnectionID,
                                  std::optional<PeerIdentityKey> statedKey, std::optional<PeerIdentityKey> provenKey,
                                  bool, std::function<void(DesktopControlStatus)> tell) override {
        transcript_.add(std::string("desktop control ") + (active ? "asked" : "stopped") + " by " + name +
                        (statedKey ? " with its key" : " without a key") + (provenKey ? " proven" : ""));
        // The answer is given inside the call, after the hub's own line is recorded. That is why
        // expectations list the hub's line before "C1 > desktopControlState". A start is answered
        // active, a stop is answered off.
        tell(active ? DesktopControlStatus::active() : DesktopControlStatus::off(DesktopControlEnd::declined));
        co_return;
    }
    // An ordinary function, so its line appears on the call itself without any awaiting. It
    // records the number of events only, so a message with three samples gives "desktop input
    // posted: 3".
    void post(std::vector<DesktopInputEvent> events, InstallationID, ConnectionID) override {
        transcript_.add("desktop input posted: " + std::to_string(events.size()));
    }
    // This answer and the three after it are constant, so differences between tests come from the
    // session's state and not from the hub's.
    DisplayMicrophoneAvailability microphoneAvailability() const override { return DisplayMicrophoneAvailability::ready; }
    bool microphoneHoldsPictures() const override { return false; }
    std::optional<DisplayCameraAvailability> cameraAvailability() const override { return std::nullopt; }
    bool cameraHoldsPictures() const override { return false; }
    asio::awaitable<void> request(CameraFormat format, InstallationID) override {
        transcript_.add("camera asked for " + std::to_string(format.raster.width) + "x" +
                        std::to_string(format.raster.height));
        co_return;
    }
    asio::awaitable<void> requestPicture(InstallationID) override {
        transcript_.add("camera picture asked");
        co_return;
    }

private:
    // A reference to the fixture's transcript. The fixture must outlive this object, and sharing
    // the one transcript is what makes the order between hub, sound and session lines visible.
    SessionTranscript& transcript_;
};

// Stands in for the maker of sound pipelines and keeps all it was given. Index 0 in margins and
// pipelines belongs to the first sound stream played through this maker, index 1 to the second.
class RecordingSound final : public session::SoundPipelineMaker {
public:
    explicit RecordingSound(SessionTranscript& transcript) : transcript_(transcript) {}
    // Refers to the maker's volumes vector instead of owning one, so the maker must live as long
    // as its pipelines are used. Tests reach the pipeline through the maker while the session
    // holds it too.
    class Pipeline final : public session::SoundPipeline {
    public:
        Pipeline(SessionTranscript& transcript, std::vector<SoundVolume>& volumes, SoundPlayoutMargin margin)
            : transcript_(transcript), volumes_(volumes), margin(std::move(margin)) {}
        void start() override { transcript_.add("sound started"); }
        void stop() override { transcript_.add("sound stopped"); }
        void pause(bool paused) override { transcript_.add(paused ? "sound paused" : "sound resumed"); }
        void updateLinkJitter(std::optional<TimeSpan>) override {}
        void updateClockOffset(std::optional<ClockOffsetEstimate>) override {}
        void setVolume(const SoundVolume& volume) override { volumes_.push_back(volume); }
        // Hands back the current value of the public margin, so a change made by a test is what
        // the session reads when it carries the margin over to the next stream.
        std::optional<SoundPlayoutMargin> playoutMargin() const override { return margin; }

    private:
        SessionTranscript& transcript_;
        std::vector<SoundVolume>& volumes_;

    public:
        /// Starts as the session gave it; a test moves it as playing would.
        SoundPlayoutMargin margin;
    };
    std::shared_ptr<session::SoundPipeline> make(std::shared_ptr<SoundReceiver>, SoundPlayoutMargin margin,
                                                 std::function<void(session::SoundReport)> report) override {
        reports.push_back(std::move(report));
        // The copy must be taken before the next line moves the margin into the pipeline;
        // afterwards the parameter could no longer be relied on. The copy also stays at the
        // starting value when a test later moves the pipeline's own margin.
        margins.push_back(margin);
        pipelines.push_back(std::make_shared<Pipeline>(transcript_, volumes, std::move(margin)));
        return pipelines.back();
    }
    std::vector<std::function<void(session::SoundReport)>> reports;
    /// The margin each pipeline was made with, and the pipelines, in order.
    std::vector<SoundPlayoutMargin> margins;
    std::vector<std::shared_ptr<Pipeline>> pipelines;
    /// Every volume handed to any of the pipelines, in order.
    std::vector<SoundVolume> volumes;

private:
    SessionTranscript& transcript_;
};

// A sound connection that carries no packets and only remembers how it ended.
class QuietSoundReceiver final : public SoundReceiver {
public:
    explicit QuietSoundReceiver(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    void attach(std::shared_ptr<SoundReceiverOutput>) override {}
    void close() override { closed = true; }
    // Refusing implies closing, so a refused receiver shows both closed and a reason. A receiver
    // that was just closed leaves refusedBecause empty, which lets a test tell the two endings
    // apart.
    void refuse(const std::string& why) override {
        refusedBecause = why;
        close();
    }
    bool closed = false;
    std::string refusedBecause;

private:
    asio::any_io_executor queue_;
};

class DisplaySessionIntakes : public SessionFixture {
protected:
    // The default initialisers of hubs and sounds have already run when this body starts, so the
    // environment receives finished objects. The same hubs pointer goes into three slots.
    DisplaySessionIntakes() {
        environment.camera = hubs;
        environment.microphone = hubs;
        environment.desktopControl = hubs;
        environment.sounds = sounds;
    }

    // Brings connection n to the point where its picture is on the stage: connect, announce the
    // stream, let video arrive, then report the first frame of capture generation n. The order
    // matters, since each step builds on the one before. The final transcript() throws these lines
    // away, so the caller starts from an empty list.
    void showPicture(std::uint8_t n, session::SharedFeatures features, bool sealed = false, bool sealsData = true) {
        connect(n, features, sealed, false, sealsData);
        deliver(n, streamAnnouncementMessage(n));
        arriveVideo(n);
        pictures->report(P::FirstFrameShown{CaptureGeneration(n), FrameSequenceNumber(0)});
        run();
        transcript();
    }

    // Built from the base class's transcript, which exists before any member of this class is
    // initialised. The fixture keeps its own pointer so that tests can look into the fakes after
    // handing them to the environment.
    std::shared_ptr<RecordingHubs> hubs = std::make_shared<RecordingHubs>(lines);
    std::shared_ptr<RecordingSound> sounds = std::make_shared<RecordingSound>(lines);
};

// Turns on the five features these tests depend on. A test that needs one of them missing takes
// this value and switches off that single field, so nothing else can explain the result.
session::SharedFeatures everyFeature() {
    session::SharedFeatures features;
    features.camera = features.microphone = features.sound = features.clipboard = features.desktopControl = true;
    return features;
}

TEST_F(DisplaySessionIntakes, CameraIsLentOnlyWhileThePictureIsShown) {
    startSession();
    connect(1, everyFeature());
    auto early = std::make_shared<FakeCameraSender>();
    // Hands the camera straight to the session's inputs, past the peer's own admission. The
    // session must then close it itself; the later arriveCameraConnection call checks the other
    // barrier, where the peer turns the connection away.
    yield(SessionInputs::Camera{sessionConnection(1), early});
    run();
    EXPECT_TRUE(early->isClosed());
    EXPECT_FALSE(log->contains("asks for the camera"));
    EXPECT_FALSE(peers[1]->arriveCameraConnection(std::make_shared<FakeCameraSender>(), [](const auto&) {}))
        << "camera connections are not admitted before the picture is shown";

    deliver(1, streamAnnouncementMessage(1));
    arriveVideo(1);
    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
    run();
    transcript();
    auto camera = std::make_shared<FakeCameraSender>();
    // The same call that returned false before the first frame returns true now. The shown picture
    // is the only thing that changed on the connection.
    EXPECT_TRUE(peers[1]->arriveCameraConnection(camera, FakeDisplayPeerConnection::enderOf(camera)));
    run();
    EXPECT_THAT(transcript(), ElementsAre("camera lent"));
    EXPECT_TRUE(log->contains("asks for the camera on " + sessionConnection(1).uuidString()));
}

// Runs both cases in one fixture. With the camera agreed, the format 1280 by 720 and the picture
// request each give one hub line, in the order sent; without it, the same two messages leave the
// transcript empty.
TEST_F(DisplaySessionIntakes, TheComputersCameraFormatAndPictureRequestsReachTheHubWhenTheCameraIsAgreed) {
    for (const bool agreed : {true, false}) {
        SCOPED_TRACE(agreed ? "camera agreed" : "camera not agreed");
        auto features = everyFeature();
        features.camera = agreed;
        startSession();
        connect(1, features);
        transcript();
        deliver(1, wire::CameraFormatRequest{wire::WireCameraFormat{1280, 720, 30}});
        deliver(1, wire::CameraPictureRequest{});
        run();
        const std::vector<std::string> expected =
            agreed ? std::vector<std::string>{"camera asked for 1280x720", "camera picture asked"} : std::vector<std::string>{};
        EXPECT_EQ(transcript(), expected);
        // Ends the round so that the next can reuse connection number 1: the mailbox is finished
        // and the session stopped, each followed by run() so that pending work completes, before
        // the session is destroyed. Peers, handshakes and recorded lines are then cleared, or the
        // next round would see those of this one.
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        peers.clear();
        handshakes.clear();
        transcript();
    }
}

TEST_F(DisplaySessionIntakes, MicrophoneIsLentOnStageAndTakenBackWhenTheComputerSleeps) {
    startSession();
    connect(1, everyFeature());
    auto early = std::make_shared<FakeMicrophoneSender>(step.executor());
    // Unlike the camera, an early microphone connection is admitted by the peer. It is the session
    // that declines to lend it, and closes it, which the send outcome below shows.
    EXPECT_TRUE(peers[1]->arriveMicrophoneConnection(early, FakeDisplayPeerConnection::enderOf(early)));
    run();
    // The lines of connecting were not discarded here, so the whole list is checked: greeting and
    // surface are present, and "microphone lent" is not.
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting"))
        << "not lent while connecting";
    EXPECT_EQ(early->send(OutboundSoundPacket{}), MicrophoneSendOutcome::connectionClosed);

    deliver(1, streamAnnouncementMessage(1));
    arriveVideo(1);
    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
    run();
    transcript();
    auto microphone = std::make_shared<FakeMicrophoneSender>(step.executor());
    EXPECT_TRUE(peers[1]->arriveMicrophoneConnection(microphone, FakeDisplayPeerConnection::enderOf(microphone)));
    run();
    EXPECT_THAT(transcript(), ElementsAre("microphone lent"));

    // Going away does not take the microphone back. The computer gets a sleep notice and the hub
    // is told of the absence, while the connection stays lent.
    yield(SessionInputs::Away{true});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > sleepNotice", "microphone away on"));
    yield(SessionInputs::Away{false});
    run();
    // Waking also asks for a picture, between the notice to the computer and the word to the hub.
    EXPECT_THAT(transcript(), ElementsAre("C1 > wakeNotice", "C1 > pictureRequest", "microphone away off"));
    // The same sender still works after a full turn of away and back; no second connection had to
    // arrive.
    EXPECT_NE(microphone->send(OutboundSoundPacket{}), MicrophoneSendOutcome::connectionClosed);

    // Off the stage the microphone is taken back.
    deliver(1, sleepMessage());
    EXPECT_EQ(microphone->send(OutboundSoundPacket{}), MicrophoneSendOutcome::connectionClosed);
}

// The fixture's constructor supplies no clipboard host. The channel is still admitted on arrival,
// and closed once the session has handled it, so it is not left open with nobody to serve it.
TEST_F(DisplaySessionIntakes, ClipboardChannelsAreClosedWithoutAHost) {
    startSession();
    connect(1, everyFeature());
    auto channel = std::make_shared<FakeClipboardChannel>(step.executor());
    EXPECT_TRUE(peers[1]->arriveClipboardChannel(channel, FakeDisplayPeerConnection::enderOf(channel)));
    run();
    EXPECT_TRUE(channel->isClosed());
}

TEST_F(DisplaySessionIntakes, SoundPlaysFromItsConnectionAndEndsWithIt) {
    startSession();
    showPicture(1, everyFeature());
    auto refused = std::make_shared<QuietSoundReceiver>(step.executor());
    // Connection 7 was never connected in this test, so the session has nothing to tie the sound
    // to and must close the receiver rather than keep it.
    yield(SessionInputs::SoundConnection{sessionConnection(7), refused});
    run();
    EXPECT_TRUE(refused->closed) << "a connection the session does not hold";

    yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<QuietSoundReceiver>(step.executor())});
    run();
    EXPECT_THAT(transcript(), ElementsAre("sound started"));
    EXPECT_TRUE(session->playsSound());

    // A report of an older stream is dropped; the current one's end ends the sound.
    yield(SessionInputs::SoundPipeline{sessionConnection(1), 99, session::SoundReports::PlayerReconfigured{}});
    run();
    EXPECT_FALSE(log->contains("follows a change"));

    closedByTransport(1, ConnectionClosureCause::linkLost());
    // The sound stops before the picture pipeline of the same connection, and the release of
    // desktop control comes last and names the connection.
    EXPECT_THAT(transcript(), ElementsAre("sound stopped", "pipeline 1 stopped", "desktop control released on a connection"));
    EXPECT_FALSE(session->playsSound());
}

// The volumes list grows from 0 to 1 when the pipeline is made, to 2 when the flag changes, and
// stays at 2 when the same state is repeated.
TEST_F(DisplaySessionIntakes, TheSoundPlaysAtTheDisplaysPlayerVolumeAndFollowsItsChanges) {
    startSession();
    showPicture(1, everyFeature());
    const DisplayVolumeReport own{DisplayOutputVolume{SoundVolume(300'000, false), false, false}};
    // Learnt before any sound plays: the pipeline starts with it.
    yield(SessionInputs::SoundVolumeChanged{own, SoundVolume(300'000, false)});
    run();
    // No pipeline exists yet, so there is nobody to hand the volume to. The session has to
    // remember it, as the next expectation shows.
    EXPECT_TRUE(sounds->volumes.empty());
    yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<QuietSoundReceiver>(step.executor())});
    run();
    EXPECT_THAT(sounds->volumes, ElementsAre(SoundVolume(300'000, false)));

    // The level stays at 300,000 and only the flag differs, which already counts as a change.
    yield(SessionInputs::SoundVolumeChanged{own, SoundVolume(300'000, true)});
    run();
    EXPECT_THAT(sounds->volumes, ElementsAre(SoundVolume(300'000, false), SoundVolume(300'000, true)));
    // The same state again changes nothing.
    yield(SessionInputs::SoundVolumeChanged{own, SoundVolume(300'000, true)});
    run();
    EXPECT_EQ(sounds->volumes.size(), 2U);
}

// Used for failure messages. The division drops fractions of a millisecond, so two margins that
// compare unequal can print the same text; the comparison itself is made on the whole value.
std::string marginText(const SoundPlayoutMargin& margin) {
    return std::to_string(margin.margin.nanoseconds() / 1'000'000) + " ms on the profile from " +
           std::to_string(margin.profile.start.nanoseconds() / 1'000'000) + " ms";
}

// The playout margin starts from the profile of the sound's link; a stream that follows another
// continues the margin that one ended with when both links share a profile, and starts afresh
// otherwise. The log names the link and the agreed coding.
TEST_F(DisplaySessionIntakes, TheSoundsMarginFollowsItsLinkAndIsKeptForTheNextStream) {
    // One change of link in a session: the link of the first stream, that of the second, and
    // whether the second stream takes over the first one's margin.
    struct Case {
        LinkKind first;
        LinkKind second;
        bool continues;
    };
    // The expected results show which links share a profile: wifi with remote, and deviceCable
    // with thunderbolt. Ethernet shares with neither wifi nor usbNetwork.
    const Case cases[] = {
        {LinkKind::ethernet, LinkKind::ethernet, true},
        {LinkKind::ethernet, LinkKind::wifi, false},
        {LinkKind::wifi, LinkKind::remote, true},
        {LinkKind::deviceCable, LinkKind::thunderbolt, true},
        {LinkKind::usbNetwork, LinkKind::ethernet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toToken(c.first)) + " then " + std::string(toToken(c.second)));
        // A new maker each round makes index 0 the first stream of that round, and a new log keeps
        // contains() from finding lines of an earlier one. Fixture and environment must point to
        // the same objects, or the test would look at fakes the session does not use.
        environment.sounds = sounds = std::make_shared<RecordingSound>(lines);
        environment.log = log = std::make_shared<RecordingLogSink>();
        connectionsLink = c.first;
        startSession();
        connect(1, everyFeature());
        // No picture has been shown on this connection, and the sound still starts. Sound needs a
        // connection and the agreed feature, not the stage.
        yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<QuietSoundReceiver>(step.executor())});
        run();
        // Fatal on purpose, because the lines below index into margins and pipelines.
        ASSERT_EQ(sounds->margins.size(), 1U);
        EXPECT_TRUE(sounds->margins[0] == SoundPlayoutMargin(c.first)) << marginText(sounds->margins[0]);
        EXPECT_TRUE(log->contains("sound of Computer " + computer.uuidString() + " plays from " +
                                  sessionConnection(1).uuidString() + " over " + std::string(toToken(c.first)) +
                                  " as pcm"));
        // Played a while: an underrun raised the margin.
        sounds->pipelines[0]->margin.update(clock->now(), true);
        // Copied now, so the expected value is fixed before the second stream begins.
        const SoundPlayoutMargin played = sounds->pipelines[0]->margin;

        connectionsLink = c.second;
        connect(2, everyFeature());
        // Set after connecting but before the sound arrives, and the log line still says opus. The
        // coding is therefore looked up when the sound starts.
        handshakes[2]->coding = SoundCoding::opus;
        yield(SessionInputs::SoundConnection{sessionConnection(2), std::make_shared<QuietSoundReceiver>(step.executor())});
        run();
        ASSERT_EQ(sounds->margins.size(), 2U);
        // For ethernet then ethernet the played margin is expected again. For ethernet then wifi
        // it is the starting margin of wifi, whatever the first stream had reached.
        const SoundPlayoutMargin expected = c.continues ? played : SoundPlayoutMargin(c.second);
        EXPECT_TRUE(sounds->margins[1] == expected) << marginText(sounds->margins[1]) << ", not " << marginText(expected);
        EXPECT_TRUE(log->contains(" over " + std::string(toToken(c.second)) + " as opus"));
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
    }
}

// A stream that ends by itself leaves its margin to the next stream of the session's lifetime,
// and not beyond it.
TEST_F(DisplaySessionIntakes, AnEndedStreamsMarginIsKeptUntilTheSessionsLifetimeEnds) {
    connectionsLink = LinkKind::ethernet;
    startSession();
    showPicture(1, everyFeature());
    yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<QuietSoundReceiver>(step.executor())});
    run();
    sounds->pipelines[0]->margin.update(clock->now(), true);
    const SoundPlayoutMargin played = sounds->pipelines[0]->margin;
    // Connection 1 and stream number 1 match the stream that is playing, so this report ends the
    // sound, while the connection itself remains and can carry another stream.
    yield(SessionInputs::SoundPipeline{sessionConnection(1), 1,
                                       session::SoundReports::StreamEnded{ConnectionClosureCause::endedByPeer()}});
    run();
    ASSERT_FALSE(session->playsSound());
    yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<QuietSoundReceiver>(step.executor())});
    run();
    ASSERT_EQ(sounds->margins.size(), 2U);
    EXPECT_TRUE(sounds->margins[1] == played) << marginText(sounds->margins[1]) << ", not " << marginText(played);

    // The computer leaves, and comes back in a new lifetime: its sound starts afresh.
    sounds->pipelines[1]->margin.update(clock->now(), true);
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::disconnect));
    // The session object lives on in a dormant state. The kept margin must therefore be dropped by
    // the session itself; it does not vanish with the object.
    ASSERT_TRUE(session->isDormant());
    connect(2, everyFeature());
    // Confirms that the return really began another lifetime; otherwise the fresh margin below
    // would be checked under the wrong condition.
    ASSERT_EQ(session->lifetime(), 1);
    yield(SessionInputs::SoundConnection{sessionConnection(2), std::make_shared<QuietSoundReceiver>(step.executor())});
    run();
    ASSERT_EQ(sounds->margins.size(), 3U);
    EXPECT_TRUE(sounds->margins[2] == SoundPlayoutMargin(LinkKind::ethernet)) << marginText(sounds->margins[2]);
}

// Everything else that sound needs is in place, with the picture even shown, so the missing
// feature alone causes the refusal. The reason given matches the text soundRefusal returns when
// the feature is not shared.
TEST_F(DisplaySessionIntakes, SoundNeedsTheAgreedFeature) {
    startSession();
    showPicture(1, session::SharedFeatures{});
    auto receiver = std::make_shared<QuietSoundReceiver>(step.executor());
    yield(SessionInputs::SoundConnection{sessionConnection(1), receiver});
    run();
    EXPECT_TRUE(receiver->closed);
    EXPECT_EQ(receiver->refusedBecause, "sound was not agreed in its greeting");
    EXPECT_FALSE(session->playsSound());
}

// A sound connection the session does not play closes with a line saying why, never that the
// session ended.
TEST(SessionDevicesSound, ARefusedSoundConnectionSaysWhyItIsNotPlayed) {
    // Every refusing case turns off exactly one of the four conditions, so each reason is tied to
    // its own condition. With all four met there is no reason, expressed as nullopt.
    struct Case {
        bool consented, playsSound, accepted, shared;
        std::optional<std::string> why;
    };
    const std::vector<Case> cases{
        {true, true, true, true, std::nullopt},
        {false, true, true, true, "sound is turned off on this display"},
        {true, false, true, true, "this machine plays no sound"},
        {true, true, false, true, "its computer is not accepted"},
        {true, true, true, false, "sound was not agreed in its greeting"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionDevices::soundRefusal(c.consented, c.playsSound, c.accepted, c.shared), c.why);
    }
}

/// A files connection that only records whether it was closed.
class IntakeFilesConnection final : public FilesConnection {
public:
    // The key may be left out by tests that look only at whether the connection was closed. Tests
    // about proof pass the key the computer is taken to have proved.
    explicit IntakeFilesConnection(asio::any_io_executor executor, PeerIdentityKey key = {})
        : executor_(std::move(executor)), key_(std::move(key)) {}
    // Returns a reference to the member, which is valid only while this connection exists.
    const PeerIdentityKey& computerKey() const override { return key_; }
    asio::any_io_executor queue() const override { return executor_; }
    void attach(std::shared_ptr<FilesConnectionOutput>) override {}
    void send(const wire::FilesMessage&) override {}
    void sendContent(std::span<const std::uint8_t>, Processed) override {}
    ReadingHold holdReading() override { return {}; }
    void close() override { closed = true; }
    bool closed = false;

private:
    asio::any_io_executor executor_;
    PeerIdentityKey key_;
};

/// The files host as a session reaches it: a sharing flag and the connections it was handed.
class RecordingFilesHost final : public SessionFilesHost {
public:
    explicit RecordingFilesHost(SessionTranscript& transcript) : transcript_(transcript) {}
    bool sharing() const override { return shares; }
    // Leaves the connection open. In the files test, closed staying false together with this line
    // is what marks a connection as served.
    asio::awaitable<void> serve(std::shared_ptr<FilesConnection>, PeerDescription computer,
                                std::shared_ptr<LogSink>) override {
        transcript_.add("files served to " + computer.name);
        co_return;
    }
    bool shares = true;

private:
    SessionTranscript& transcript_;
};

TEST_F(DisplaySessionIntakes, FilesAreServedOnlyToAComputerShownOnThatConnection) {
    // The cases combine to one rule: a host must exist, and the connection must either be the live
    // one during set-up or have its picture shown. The spare connection fails although the
    // computer is in set-up.
    struct Case {
        const char* what;
        bool host;
        bool inSetup;
        bool pictureShown;
        bool onSpare;
        bool served;
    };
    const Case cases[] = {
        {"in set-up, still connecting, on the live connection", true, true, false, false, true},
        {"in set-up, on a spare connection", true, true, false, true, false},
        {"not in set-up, no picture yet", true, false, false, false, false},
        {"not in set-up, picture shown", true, false, true, false, true},
        {"picture shown but no files host", false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a host the environment holds a null pointer, which the session must take as a
        // display that serves no files.
        environment.files = c.host ? std::make_shared<RecordingFilesHost>(lines) : nullptr;
        startSession();
        connect(1, everyFeature(), false, c.inSetup);
        if (c.pictureShown) {
            deliver(1, streamAnnouncementMessage(1));
            arriveVideo(1);
            pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
            run();
        }
        std::uint8_t on = 1;
        if (c.onSpare) {
            connect(2, everyFeature(), false, c.inSetup);
            // With two connections the test does not assume which became live. It asks the session
            // and picks the other: if 1 is live the files arrive on 2, otherwise on 1.
            on = session->state().liveConnection() == sessionConnection(1) ? 2 : 1;
        }
        transcript();
        auto files = std::make_shared<IntakeFilesConnection>(step.executor());
        yield(SessionInputs::Files{sessionConnection(on), files});
        run();
        EXPECT_EQ(files->closed, !c.served);
        if (c.served) {
            EXPECT_THAT(transcript(), ElementsAre("files served to Studio"));
            EXPECT_TRUE(log->contains("opened its files connection on " + sessionConnection(on).uuidString()));
        } else {
            // ElementsAre without arguments matches an empty list only, so the refused connection
            // must leave no line at all.
            EXPECT_THAT(transcript(), ElementsAre());
        }
        // An unknown connection's files connection is closed too.
        auto stray = std::make_shared<IntakeFilesConnection>(step.executor());
        yield(SessionInputs::Files{sessionConnection(9), stray});
        run();
        EXPECT_TRUE(stray->closed);
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        peers.clear();
        handshakes.clear();
        log->clear();
        transcript();
    }
}

// Filled by position in the list of cases below, so the order of the fields is part of the
// contract. A case that sets active has to spell out refusal and sealsData before it, and a new
// field belongs at the end, with a default.
struct DesktopControlCase {
    const char* name;
    bool sealed;
    bool pictureShown;
    std::vector<std::string> expected;
    /// Why the request was refused, as the log says it after "desktop control of <computer>
    /// refused: "; empty: not refused here.
    std::string refusal = {};
    /// With `sealed`: the data connections are sealed too, not the control connection alone.
    bool sealsData = true;
    /// Start control (true) or stop it.
    bool active = true;
};

class DisplaySessionDesktopControl : public DisplaySessionIntakes,
                                     public ::testing::WithParamInterface<DesktopControlCase> {};

// Each case's expected list ends with "C1 > desktopControlState", so the computer gets its reply
// whether the hub was asked or the session refused by itself.
TEST_P(DisplaySessionDesktopControl, StartsOnlyOverASealedConnectionWithThePictureShownAndAnswersEveryRequest) {
    const auto& c = GetParam();
    startSession();
    if (c.pictureShown) {
        showPicture(1, everyFeature(), c.sealed, c.sealsData);
    } else {
        connect(1, everyFeature(), c.sealed, false, c.sealsData);
        transcript();
    }
    // The stated key is put into the handshake after connecting and still reaches the hub, so it
    // is read when the request comes in.
    handshakes[1]->statedKey = PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0x5C));
    // Drops what connecting logged, so the search for "refused" below covers this one request.
    log->clear();
    deliver(1, wire::DesktopControlRequest{c.active});
    EXPECT_EQ(transcript(), c.expected);
    const std::string line = "desktop control of " + computer.uuidString() + " refused: " + c.refusal;
    EXPECT_EQ(log->contains(line), !c.refusal.empty()) << line;
    // The broader search complements the exact one above. It catches a refusal logged with a
    // different reason in a case that expects none.
    EXPECT_EQ(log->contains("refused"), !c.refusal.empty());
}

TEST_F(DisplaySessionIntakes, ADisplayThatCannotPostInputAnswersEveryDesktopControlRequestOff) {
    // The connection is sealed and the picture shown, so the absent hub is the only ground left
    // for refusing. It must be removed before the session starts.
    environment.desktopControl = nullptr;
    startSession();
    showPicture(1, everyFeature(), true);
    std::vector<wire::ControlMessage> sent;
    // The transcript shows only the kind of a message. Capturing the messages themselves lets the
    // test compare the state they carry.
    peers[1]->onSend([&sent](const wire::ControlMessage& message) { sent.push_back(message); });
    for (const bool active : {true, false}) {
        deliver(1, wire::DesktopControlRequest{active});
        ASSERT_EQ(sent.size(), 1U) << active;
        EXPECT_EQ(sent[0], wire::ControlMessage(wire::DesktopControlState(wire::WireDesktopControlState::off)));
        // Emptied each time, so the size check means one answer to this request and not a running
        // total.
        sent.clear();
    }
    EXPECT_TRUE(log->contains("desktop control of " + computer.uuidString() +
                              " refused: this machine cannot post input on its desktop"));
}

// No picture is shown and no control was requested first, yet the first case gets through. For
// input the session looks at the seal and the agreed feature, and what the hub makes of the events
// is outside this test.
TEST_F(DisplaySessionIntakes, DesktopInputReachesTheHubOnlyOverASealedConnectionThatAgreedControl) {
    wire::DesktopInput input;
    // Three samples, so that the hub's line shows a count that could not come from passing on a
    // single event.
    input.samples.resize(3, wire::WireDesktopSample{wire::WireDesktopSample::Move{1'000, 0}});
    struct Case {
        const char* what;
        bool sealed;
        bool agreed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"sealed and agreed", true, true, {"desktop input posted: 3"}},
        {"plain", false, true, {}},
        {"sealed, control not agreed", true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto features = everyFeature();
        // Only this feature varies; the others stay agreed, so camera or sound cannot influence
        // the result.
        features.desktopControl = c.agreed;
        startSession();
        connect(1, features, c.sealed);
        transcript();
        deliver(1, input);
        EXPECT_EQ(transcript(), c.expected);
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        peers.clear();
        handshakes.clear();
        transcript();
    }
}

TEST_F(DisplaySessionIntakes, TheHubHearsTheStatedKeyAsProvenOnlyWhenAFilesConnectionOfTheSameSessionProvedIt) {
    // fromBytes gives an optional. It is dereferenced directly because 32 bytes are known here to
    // make a key. The two keys differ in content so that a mismatch can be tested.
    const auto stated = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0x5C));
    const auto other = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0x3A));
    struct Case {
        const char* what;
        std::optional<PeerIdentityKey> filesProved;
        /// The control connection whose session the files connection joined.
        std::uint8_t filesOn;
        const char* heard;
    };
    const Case cases[] = {
        {"no files connection", std::nullopt, 1, "desktop control asked by Studio with its key"},
        {"a files connection that proved the stated key", stated, 1,
         "desktop control asked by Studio with its key proven"},
        {"a files connection that proved another key", other, 1, "desktop control asked by Studio with its key"},
        // Each control connection is a session of its own: a proof in one says nothing of another.
        {"the stated key proven in another connection's session", stated, 2,
         "desktop control asked by Studio with its key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startSession();
        showPicture(1, everyFeature(), true);
        handshakes[1]->statedKey = stated;
        // Connection 2 states the same key as connection 1. That makes the last case strict: proof
        // joined to connection 2 must not count for 1, although computer and key are the same.
        connect(2, everyFeature(), true);
        handshakes[2]->statedKey = stated;
        transcript();
        if (c.filesProved) {
            yield(SessionInputs::Files{sessionConnection(c.filesOn),
                                       std::make_shared<IntakeFilesConnection>(step.executor(), *c.filesProved)});
            run();
            // Discards whatever the files connection caused, leaving just the request and its
            // answer to compare.
            transcript();
        }
        deliver(1, wire::DesktopControlRequest{true});
        // The request itself succeeds in all four cases. Only the word "proven" in the hub's line
        // depends on the files connection.
        EXPECT_EQ(transcript(), (std::vector<std::string>{c.heard, "C1 > desktopControlState"}));
        session->mailbox()->finish();
        run();
        session->stop();
        run();
        session.reset();
        peers.clear();
        handshakes.clear();
        transcript();
    }
}

// The lambda makes each case's name part of its test's name, so the names must be unique and
// contain only letters, digits or underscores. In controlOnlySealedAndShown the last value sets
// sealsData to false, and the request is refused although the control connection is sealed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySessionDesktopControl,
    ::testing::Values(
        DesktopControlCase{"sealedAndShown", true, true,
                           {"desktop control asked by Studio with its key", "C1 > desktopControlState"}},
        DesktopControlCase{"plainAndShown", false, true, {"C1 > desktopControlState"}, "its connection is not sealed"},
        DesktopControlCase{"controlOnlySealedAndShown", true, true, {"C1 > desktopControlState"},
                           "only its control connection is sealed", false},
        DesktopControlCase{"sealedNotShown", true, false, {"C1 > desktopControlState"},
                           "its picture is not shown on the stage"},
        // A stop from a sealed session is the hub's to answer, the picture shown or not; one from
        // a plain connection, which can hold no control, is answered at once and ends nothing.
        DesktopControlCase{"stopNotShown", true, false,
                           {"desktop control stopped by Studio with its key", "C1 > desktopControlState"}, "", true,
                           false},
        DesktopControlCase{"stopOnAPlainConnection", false, true, {"C1 > desktopControlState"}, "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ov::testing::display_session_intake_test
