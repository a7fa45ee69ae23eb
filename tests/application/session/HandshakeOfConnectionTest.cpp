/*
 * Runs a session against a HandshakeOfConnection adapter bound to a fake peer, and checks which
 * control messages go out, in which order, and what is repeated after a failed send. A test binds
 * the connection through the session's mailbox, yields inputs, and calls run() to have them
 * handled before looking at the results. Sends are seen through the peer's onSend hook, which
 * writes to the shared lines or keeps whole messages. Reading transcript() also empties it, so
 * each reading covers what happened since the one before.
 */
#include "SessionTestKit.h"

#include "../handshake/HandshakeFixtures.h"
#include "application/handshake/ConnectionFrameLimit.h"
#include "application/session/HandshakeOfConnection.h"
#include "ports/sound/SoundPorts.h"
#include "ports/testing/FakeFrameReceiver.h"
#include "wire/control/SoundMessages.h"

#include <gmock/gmock.h>

namespace ov::testing::handshake_of_connection_test {
namespace {

using ::testing::ElementsAre;

// Binds a connection with a real handshake adapter in place of the fixture's scripted ones, so the
// greeting and the statements after it come from the code under test.
class SessionWithDisplayHandshake : public SessionFixture {
protected:
    // Returns the peer after the greeting has gone out, so a test can swap the send hook or make
    // later sends fail. The key ends up in the computer's greeting; left empty, the computer has
    // no key for file sharing and is told nothing about it.
    std::shared_ptr<FakeDisplayPeerConnection> connectWithHandshake(std::uint8_t n,
                                                                    std::optional<wire::SecurityPublicKey> key = {}) {
        const ConnectionID id = sessionConnection(n);
        auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{});
        // The hook is set before the bind, as the greeting is sent during the run below. The label
        // is C1 whatever n is, which fits the tests here because they connect as 1.
        peer->onSend([this](const wire::ControlMessage& m) { lines.add("C1 > " + std::string(wire::toToken(m.kind()))); });
        DisplayHandshake handshake = handshake_test::offeringEverything();
        handshake.connection = id;
        auto adapter = std::make_shared<HandshakeOfConnection>(
            std::move(handshake), [] { return std::vector<FormatOffer>{handshake_test::hevcOffer()}; });
        auto greeting = handshake_test::computerGreeting(handshake_test::everyComputerFeature());
        greeting.identityKey = std::move(key);
        // Binding hands the greeted connection to the mailbox; the session takes it up in the run
        // that follows.
        EXPECT_TRUE(session->mailbox()->bind(GreetedConnection{
            id, peer, adapter, std::move(greeting), std::make_shared<LockedValue<MonotonicInstant>>(clock->now()),
            clock->now()}));
        run();
        return peer;
    }
};

/// This machine's file sharing as a session reads it.
class SharingFilesHost final : public SessionFilesHost {
public:
    // Reads the flag at the time of the call, so a test can change it and then yield
    // FilesSharingChanged to have the session look again. The input itself carries no value.
    bool sharing() const override { return shares; }
    asio::awaitable<void> serve(std::shared_ptr<FilesConnection>, PeerDescription, std::shared_ptr<LogSink>) override {
        co_return;
    }
    bool shares = false;
};

// Follows the sharing flag through an initial statement, a repeat without change, a change
// signalled twice and a failed send. The expected order puts filesSharingState after both sound
// statements and before the stage's presentation.
TEST_F(SessionWithDisplayHandshake, FileSharingIsStatedAfterTheSoundAndAgainOnlyWhenItChanges) {
    auto host = std::make_shared<SharingFilesHost>();
    environment.files = host;
    startSession();
    std::vector<wire::FilesSharingState> stated;
    // A default key is enough here: what matters is that the greeting carries one at all.
    auto peer = connectWithHandshake(1, wire::SecurityPublicKey{});
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting",
                                          "C1 > soundState", "C1 > soundVolumeState", "C1 > filesSharingState",
                                          "C1 > stagePresentationState"));
    // Replaces the hook set while connecting, so it has to write the transcript line itself as
    // well as keep the message. The statement made with the greeting is therefore not in stated.
    peer->onSend([&](const wire::ControlMessage& m) {
        lines.add("C1 > " + std::string(wire::toToken(m.kind())));
        if (const auto* state = m.as<wire::FilesSharingState>()) {
            stated.push_back(*state);
        }
    });

    // The same flag again says nothing; a change is said once.
    yield(SessionInputs::FilesSharingChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    host->shares = true;
    yield(SessionInputs::FilesSharingChanged{});
    // Two signals for one change, handled in the same run, must give one message: the first states
    // on, and the second finds on already stated.
    yield(SessionInputs::FilesSharingChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > filesSharingState"));
    ASSERT_EQ(stated.size(), 1U);
    EXPECT_EQ(stated[0].sharing, wire::WireFilesSharing::on);

    // A statement that could not be sent is said again at the next change.
    host->shares = false;
    // Makes the next send fail, so the hook is not reached: the transcript stays empty and the
    // failure shows in the log instead.
    peer->failNextEncoding();
    yield(SessionInputs::FilesSharingChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    EXPECT_TRUE(log->contains("filesSharingState not sent on " + sessionConnection(1).uuidString()));
    // The flag is still off, as it was for the failed send. This signal leads to a message because
    // the computer was last told on, and a failed statement does not count as told.
    yield(SessionInputs::FilesSharingChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > filesSharingState"));
    ASSERT_EQ(stated.size(), 2U);
    EXPECT_EQ(stated[1].sharing, wire::WireFilesSharing::off);
}

// Sharing is on before the session starts, so the missing statement can be put down to the missing
// key and not to a flag that is off. A later change signal must stay silent too.
TEST_F(SessionWithDisplayHandshake, AComputerWithoutAFilesKeyIsNotToldOfFileSharing) {
    auto host = std::make_shared<SharingFilesHost>();
    host->shares = true;
    environment.files = host;
    startSession();
    connectWithHandshake(1);
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting",
                                          "C1 > soundState", "C1 > soundVolumeState",
                                          "C1 > stagePresentationState"));
    yield(SessionInputs::FilesSharingChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
}

TEST_F(SessionWithDisplayHandshake, GreetsStatesItsGreetingAndEndsOnTheComputersGoodbye) {
    startSession();
    auto peer = connectWithHandshake(1);
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting",
                                          "C1 > soundState", "C1 > soundVolumeState",
                                          "C1 > stagePresentationState"));
    ASSERT_TRUE(session->state().computer.has_value());
    EXPECT_EQ(session->state().computer->name, "Laptop");
    // Greeted but without a stream or picture, the session still counts as connecting.
    EXPECT_TRUE(session->state().isConnecting());

    // With its one computer gone by its own choice, the session lets go of the panel, closes the
    // surface and goes dormant, in that order, and the peer is closed as well.
    yield(SessionInputs::Message{sessionConnection(1), wire::GoodbyeNotice{wire::WireGoodbyeReason::quit}, clock->now()});
    run();
    EXPECT_THAT(transcript(), ElementsAre("panel awake released", "surface closed", "dormant"));
    EXPECT_TRUE(peer->isClosed());
}

TEST_F(SessionWithDisplayHandshake, MessagesThatCannotBeSentAreLoggedOnceAndCountedWhenTheConnectionGoes) {
    startSession();
    auto peer = connectWithHandshake(1);
    // Drops the lines of the greeting; the checks below read the log.
    transcript();
    // A connection that takes no writes fails every message sent on it: the first says why, the
    // others are counted, so a computer that floods the display with requests floods no log.
    for (const std::int64_t level : {100'000, 200'000, 300'000, 400'000}) {
        // The failure covers one send, so it is set up again for each of the four levels.
        peer->failNextEncoding();
        yield(SessionInputs::BrightnessChanged{PanelBrightness(level)});
        run();
    }
    // Looks for the wording of a single failed send. The summary logged at the goodbye contains
    // the same words, so the count has to be taken before that.
    const auto unsent = [&] {
        std::size_t count = 0;
        for (const auto& message : log->messages(LogCategory::displaySession)) {
            count += message.find(" not sent on " + sessionConnection(1).uuidString()) != std::string::npos ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(unsent(), 1U);
    // Four sends failed and one was logged at the time, which leaves three for the summary written
    // when the connection ends.
    yield(SessionInputs::Message{sessionConnection(1), wire::GoodbyeNotice{wire::WireGoodbyeReason::quit}, clock->now()});
    run();
    EXPECT_TRUE(log->contains("3 more messages were not sent on " + sessionConnection(1).uuidString()));
}

// Builds an output from just its class and mute flag, leaving the other facts at their defaults.
// Two calls with the same arguments describe the same output, which the tests use to show that a
// repeat is no change.
SoundOutput sessionSoundOutput(SoundOutputClass kind, bool muted = false) {
    SoundOutputFacts facts;
    facts.outputClass = kind;
    facts.isMuted = muted;
    return SoundOutput::output(facts);
}

// Goes from no output to headphones, repeats headphones, then changes to the built-in output with
// a send that fails. What decides whether a message goes out is the last state that was really
// sent, not the last one seen.
TEST_F(SessionWithDisplayHandshake, SoundOutputChangesAreStatedOnceAndAStatementNotSentIsStatedAgain) {
    startSession();
    auto peer = connectWithHandshake(1);
    // The greeting is followed by the sound the display has (none yet).
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C1 > displayGreeting",
                                          "C1 > soundState", "C1 > soundVolumeState",
                                          "C1 > stagePresentationState"));

    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::headphones)});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > soundState"));
    // Nothing new for the computer: nothing said.
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::headphones)});
    run();
    EXPECT_THAT(transcript(), ElementsAre());

    // A statement that could not be sent is not taken as known: the next occasion states it.
    peer->failNextEncoding();
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::builtIn)});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    EXPECT_TRUE(log->contains("soundState not sent on " + sessionConnection(1).uuidString()));
    // This input brings no new output. It serves as the next occasion to speak, and the built-in
    // output is stated because the computer still believes in headphones.
    yield(SessionInputs::SoundConsentChanged{});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > soundState"));
}

/// Sound pipelines whose players fail when the test says so.
class FailingSound final : public session::SoundPipelineMaker {
public:
    class Pipeline final : public session::SoundPipeline {
    public:
        void start() override {}
        void stop() override {}
        void pause(bool) override {}
        void updateLinkJitter(std::optional<TimeSpan>) override {}
        void updateClockOffset(std::optional<ClockOffsetEstimate>) override {}
    };
    // Keeps the report callback so that a test can play the part of a failing player; the pipeline
    // returned does nothing. Callbacks are kept in the order the pipelines were made, so
    // reports[0] belongs to the first.
    std::shared_ptr<session::SoundPipeline> make(std::shared_ptr<SoundReceiver>, SoundPlayoutMargin,
                                                 std::function<void(session::SoundReport)> report) override {
        reports.push_back(std::move(report));
        return std::make_shared<Pipeline>();
    }
    std::vector<std::function<void(session::SoundReport)>> reports;
};

// A sound connection that delivers nothing: it exists so that the session has something to make a
// pipeline for. Its queue is the test's own executor, which keeps any work posted there under the
// control of run().
class ClosableSoundReceiver final : public SoundReceiver {
public:
    explicit ClosableSoundReceiver(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    void attach(std::shared_ptr<SoundReceiverOutput>) override {}
    void close() override {}

private:
    asio::any_io_executor queue_;
};

// A player's failure is the computer's to know until this machine's output changes: a new output
// may play, so the computer hears that sound works again; the same output again says nothing.
TEST_F(SessionWithDisplayHandshake, ASoundFailureIsToldUntilTheOutputChanges) {
    auto sounds = std::make_shared<FailingSound>();
    environment.sounds = sounds;
    startSession();
    auto peer = connectWithHandshake(1);
    // The built-in output is stated before the hook below is replaced, so told starts empty and
    // counts from the failure on.
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::builtIn)});
    run();
    std::vector<wire::SoundState> told;
    peer->onSend([&](const wire::ControlMessage& m) {
        if (const auto* state = m.as<wire::SoundState>()) {
            told.push_back(*state);
        }
    });

    // The arrival of a sound connection is what makes the session ask for a pipeline, and with it
    // hand over the callback used below.
    yield(SessionInputs::SoundConnection{sessionConnection(1), std::make_shared<ClosableSoundReceiver>(step.executor())});
    run();
    ASSERT_EQ(sounds->reports.size(), 1U);
    // The failure is reported from outside the session's own work; the run after it lets the
    // session take the report in and tell the computer.
    sounds->reports[0](session::SoundReports::PlayerFailed{"the output failed (status -3)"});
    run();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].playback, wire::WireSoundPlayback::failed);

    // The same output again is no change: the failure stands and nothing is said.
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::builtIn)});
    run();
    EXPECT_EQ(told.size(), 1U);

    // A different output clears the failure. One message carries both facts, ready and headphones,
    // so told grows from one to two and not to three.
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::headphones)});
    run();
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[1].playback, wire::WireSoundPlayback::ready);
    EXPECT_EQ(told[1].output, wire::WireSoundOutputClass::headphones);
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::headphones)});
    run();
    EXPECT_EQ(told.size(), 2U);
}

/// The display's volume holder as a session reaches it: the requests it was given.
class RecordedVolumeRequests final : public SessionSoundVolume {
public:
    void request(const SoundVolume& volume) override { requests.push_back(volume); }
    std::vector<SoundVolume> requests;
};

// Covers both directions: the display's own volume goes out as soundVolumeState, while a request
// from the computer is passed to the holder. The holder here records requests without applying
// them, so no changed volume comes back from it.
TEST_F(SessionWithDisplayHandshake, TheDisplaysVolumeIsStatedWhenItChangesAndTheComputersRequestsGoToTheHolder) {
    auto holder = std::make_shared<RecordedVolumeRequests>();
    environment.soundVolume = holder;
    startSession();
    std::vector<wire::SoundVolumeState> stated;
    auto peer = connectWithHandshake(1);
    peer->onSend([&](const wire::ControlMessage& m) {
        lines.add("C1 > " + std::string(wire::toToken(m.kind())));
        if (const auto* state = m.as<wire::SoundVolumeState>()) {
            stated.push_back(*state);
        }
    });
    transcript();

    // The input carries two volumes: the report, which the computer is told, and the volume for
    // the players. Half is 500'000, as levels are in millionths, and it reaches the message
    // unscaled.
    const DisplayVolumeReport half{DisplayOutputVolume{SoundVolume(500'000, false), true, true}};
    yield(SessionInputs::SoundVolumeChanged{half, SoundVolume::full});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > soundVolumeState"));
    ASSERT_EQ(stated.size(), 1U);
    EXPECT_EQ(stated[0].levelMillionths, std::optional<std::uint32_t>(500'000));
    // Only the players' volume changed: the computer has nothing new to hear.
    yield(SessionInputs::SoundVolumeChanged{half, SoundVolume(200'000, true)});
    run();
    EXPECT_THAT(transcript(), ElementsAre());

    // A statement that could not be sent is stated again with the next change.
    peer->failNextEncoding();
    // The level stays at 500'000 and just the mute flag differs from what was stated, which is
    // enough to call for a new statement.
    const DisplayVolumeReport muted{DisplayOutputVolume{SoundVolume(500'000, true), true, true}};
    yield(SessionInputs::SoundVolumeChanged{muted, SoundVolume::full});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    EXPECT_TRUE(log->contains("soundVolumeState not sent on " + sessionConnection(1).uuidString()));
    // A change of output is used as the occasion. It brings its own soundState first, then the
    // volume statement still owed from the failed send, so two messages follow from one input.
    yield(SessionInputs::SoundOutputChanged{sessionSoundOutput(SoundOutputClass::headphones)});
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > soundState", "C1 > soundVolumeState"));
    ASSERT_EQ(stated.size(), 2U);
    EXPECT_TRUE(stated[1].muted);

    // The level and mute flag must arrive at the holder as they were sent, 250'000 and not muted.
    yield(SessionInputs::Message{sessionConnection(1), wire::SoundVolumeRequest{250'000, false}, clock->now()});
    run();
    EXPECT_THAT(holder->requests, ElementsAre(SoundVolume(250'000, false)));
}

// The connection is bound by hand because connectWithHandshake has already sent the greeting when
// it returns the peer, too late to make that send fail.
TEST_F(SessionWithDisplayHandshake, AGreetingThatCouldNotBeSentIsStatedAgainWithItsFacts) {
    startSession();
    // The first statement of the panel fails; the next occasion states the greeting whole and the
    // facts that follow it.
    const ConnectionID id = sessionConnection(1);
    auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{});
    peer->onSend([this](const wire::ControlMessage& m) { lines.add("C1 > " + std::string(wire::toToken(m.kind()))); });
    // Has to come before the bind, so that the failure hits the greeting, the first message sent
    // on the connection.
    peer->failNextEncoding();
    DisplayHandshake handshake = handshake_test::offeringEverything();
    handshake.connection = id;
    auto adapter = std::make_shared<HandshakeOfConnection>(std::move(handshake),
                                                           [] { return std::vector<FormatOffer>{handshake_test::hevcOffer()}; });
    EXPECT_TRUE(session->mailbox()->bind(GreetedConnection{
        id, peer, adapter, handshake_test::computerGreeting(handshake_test::everyComputerFeature()),
        std::make_shared<LockedValue<MonotonicInstant>>(clock->now()), clock->now()}));
    run();
    // With the greeting unsent, the sound and stage statements are held back too: the transcript
    // has the panel and surface lines and no message.
    EXPECT_FALSE(adapter->hasStated());
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened"));

    // An input unrelated to the greeting is occasion enough. The greeting goes first and the facts
    // follow in their usual order, just as on a connection where nothing failed.
    yield(SessionInputs::FirstFrameShownOnStage{});
    run();
    EXPECT_TRUE(adapter->hasStated());
    EXPECT_THAT(transcript(), ElementsAre("C1 > displayGreeting", "C1 > soundState", "C1 > soundVolumeState",
                                          "C1 > stagePresentationState"));
}

// Follows the tile offer from absent to present and checks three places that must agree: the
// message to the computer, the tile limits of each stream, and the frame length a receiver
// accepts.
TEST_F(SessionWithDisplayHandshake, ABlockVideoOfferIsStatedWhenItChangesAndLetsTheStreamsCarryThatManyTiles) {
    startSession();
    const ConnectionID id = sessionConnection(1);
    auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{});
    std::vector<wire::ControlMessage> sent;
    peer->onSend([&](const wire::ControlMessage& m) { sent.push_back(m); });
    DisplayHandshake handshake = handshake_test::offeringEverything();
    handshake.connection = id;
    // No usable offer before the probe has answered; then 1920 x 1080 in both modes.
    std::optional<BC7Offer> offer;
    std::optional<std::pair<InstallationID, PixelSize>> askedFor;
    // The callback reads offer by reference, so assigning it later and yielding BC7Changed makes
    // the adapter find the new value. It also notes which computer and surface size it was asked
    // about.
    auto adapter = std::make_shared<HandshakeOfConnection>(
        std::move(handshake), [] { return std::vector<FormatOffer>{handshake_test::hevcOffer()}; },
        [&](const InstallationID& computer, const DisplayPanel& panel) {
            askedFor = std::pair{computer, panel.surfacePixelSize};
            return offer;
        });
    const auto greeting = handshake_test::computerGreeting(handshake_test::everyComputerFeature());
    EXPECT_TRUE(session->mailbox()->bind(GreetedConnection{
        id, peer, adapter, greeting, std::make_shared<LockedValue<MonotonicInstant>>(clock->now()), clock->now()}));
    run();
    // The stream arrives while there is no offer, so it starts without tile limits and must be
    // given them later, when the offer appears.
    auto receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    yield(SessionInputs::VideoStream{id, receiver});
    run();
    ASSERT_FALSE(sent.empty());
    const auto* greeted = sent.front().as<wire::DisplayGreeting>();
    ASSERT_NE(greeted, nullptr);
    EXPECT_FALSE(greeted->bc7);
    ASSERT_TRUE(askedFor);
    EXPECT_EQ(askedFor->first.uuid(), greeting.identity.installation);
    EXPECT_FALSE(adapter->tileLimits());
    EXPECT_FALSE(receiver->tileLimits());
    // Frames are as long as the formats stated allow.
    const auto& stated = adapter->handshake().stated;
    ASSERT_TRUE(stated);
    // No tile offer goes into this limit, so it rests on the stated formats alone. The adapter and
    // the receiver must hold the same value.
    const auto formatLimit = ConnectionFrameLimit::limit(stated->formats, std::nullopt);
    EXPECT_EQ(adapter->statedFrameLimit(), formatLimit);
    EXPECT_EQ(receiver->frameLengthLimit(), formatLimit);

    offer = BC7Offer{{1920, 1080}, 64, TileCompression::lz4, true, true, BitRate(1'000'000'000)};
    sent.clear();
    yield(SessionInputs::BC7Changed{});
    run();
    // The new offer travels in a PanelChanged message; the greeting is not sent a second time.
    ASSERT_EQ(sent.size(), 1U);
    const auto* changed = sent.front().as<wire::PanelChanged>();
    ASSERT_NE(changed, nullptr);
    ASSERT_TRUE(changed->bc7);
    EXPECT_EQ(changed->bc7->maximumWidth, 1920U);
    // The receiver that was admitted before the offer now has its limits, 1920 by 1080, without
    // the stream being replaced.
    const auto limits = receiver->tileLimits();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->maximumWidth, 1920U);
    EXPECT_EQ(limits->maximumHeight, 1080U);

    // A stream that arrives later is admitted at once; an unchanged offer says nothing again.
    auto later = std::make_shared<FakeFrameReceiver>(step.executor(), 1);
    yield(SessionInputs::VideoStream{id, later});
    // Cleared before the run, so the empty list checked below covers the new stream's arrival as
    // well as the repeated signal.
    sent.clear();
    yield(SessionInputs::BC7Changed{});
    run();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(later->tileLimits(), limits);
    const auto withTiles = ConnectionFrameLimit::limit(adapter->handshake().stated->formats, adapter->handshake().stated->bc7);
    // The frame limit is the larger of the two, so allowing tiles never lowers what the stated
    // formats need.
    EXPECT_EQ(later->frameLengthLimit(), std::max(formatLimit, withTiles));
}

// A panel that shrank is kept for the streams the computer announced before it heard of the change,
// and only until it shows a picture of a newer stream: from then on the computer knows the new
// panel, and a stream sized for the old one is no longer taken.
TEST_F(SessionWithDisplayHandshake, TheFirstPictureOfANewerStreamEmptiesTheEarlierPanels) {
    // Generation 4 is announced before the panel changes and generation 5 after it. The old size
    // must survive a first picture of 4 and be dropped at the first picture of 5.
    startSession();
    const ConnectionID id = sessionConnection(1);
    auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), FakePeerConnection::Facts{});
    DisplayHandshake handshake = handshake_test::offeringEverything();
    handshake.connection = id;
    auto adapter = std::make_shared<HandshakeOfConnection>(
        std::move(handshake), [] { return std::vector<FormatOffer>{handshake_test::rawOffer(PixelLayout::bgra)}; });
    // The connection is bound by hand, so its peer and last-heard time are entered in the fixture
    // under 1, the number that deliver and arriveVideo are given below.
    peers[1] = peer;
    heard[1] = std::make_shared<LockedValue<MonotonicInstant>>(clock->now());
    EXPECT_TRUE(session->mailbox()->bind(
        GreetedConnection{id, peer, adapter, handshake_test::computerGreeting(handshake_test::everyComputerFeature()),
                          heard[1], clock->now()}));
    run();
    // The size before the change, kept because the panel is about to be replaced by one of 1280 by
    // 800.
    const PixelSize first = ScriptedStage::panel().nativePixelSize;
    deliver(1, streamAnnouncementMessage(4));
    arriveVideo(1);
    yield(SessionInputs::PanelChanged{handshake_test::landscapePanel({1280, 800})});
    run();
    // Held by reference on purpose: the same name is read again after later runs and has to show
    // the handshake's state at that time.
    const auto& glass = adapter->handshake().glass;
    ASSERT_TRUE(glass.admits(first)) << "the panel the computer may still stream for is kept";

    pictures->report(session::PictureReports::FirstFrameShown{CaptureGeneration(4), FrameSequenceNumber(0)});
    run();
    EXPECT_TRUE(glass.admits(first)) << "a picture of a stream announced before the change keeps it";

    // Announcing 5 is not the step under test; the old panel goes when a picture of 5 is reported
    // as shown.
    deliver(1, streamAnnouncementMessage(5));
    pictures->report(session::PictureReports::FirstFrameShown{CaptureGeneration(5), FrameSequenceNumber(0)});
    run();
    EXPECT_TRUE(glass.earlier.empty());
    EXPECT_FALSE(glass.admits(first));
    // Emptying the earlier panels must leave the current one in place, so streams of the new size
    // are still taken.
    EXPECT_TRUE(glass.admits({1280, 800}));
}

} // namespace
} // namespace ov::testing::handshake_of_connection_test
