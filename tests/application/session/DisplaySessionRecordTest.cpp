/*
 * Drives a display session with fake peers, stepped time and hand-set statistics windows, then
 * checks what the session leaves behind: statistics lines, the reports sent to the computer, the
 * analytics summary and the log sentence at its end. The fixture hooks the analytics callback and
 * the sound maker into the environment while it is constructed, ahead of startSession. A test then
 * connects, shows a picture or plays sound, sets the windows that the fakes hand back, and closes
 * them. Connections are told apart by number, because figures that ride on the live connection are
 * treated differently from those of a spare one.
 */
#include "SessionTestKit.h"

#include "application/services/DisplayStatisticsLine.h"
#include "core/analytics/AnalyticsEvent.h"
#include "ports/sound/SoundPorts.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gmock/gmock.h>

#include <limits>

namespace ov::testing::display_session_record_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

/// Sound pipelines whose statistics windows the test sets, and which record the picture latency
/// they are told.
class RecordSound final : public session::SoundPipelineMaker {
public:
    // Holds no figures of its own: what it is told and what it hands back both live in the owner,
    // so a test can set or read them without reaching the pipeline the session holds.
    class Pipeline final : public session::SoundPipeline {
    public:
        explicit Pipeline(RecordSound& owner) : owner_(owner) {}
        void start() override {}
        void stop() override {}
        void pause(bool) override {}
        void updateLinkJitter(std::optional<TimeSpan>) override {}
        void updateClockOffset(std::optional<ClockOffsetEstimate>) override {}
        void updatePictureLatency(std::optional<TimeSpan> latency) override { owner_.pictureLatencies.push_back(latency); }
        // Returns a copy and leaves the owner's window as it was, so closing twice yields the same
        // figures twice unless the test changes them in between.
        std::optional<DisplaySoundStatistics> closeStatisticsWindow() override { return owner_.window; }

    private:
        // A plain reference: the maker must outlive each pipeline it makes.
        RecordSound& owner_;
    };
    // The receiver, the margin and the report callback are ignored, so the session never hears a
    // sound report from these pipelines.
    std::shared_ptr<session::SoundPipeline> make(std::shared_ptr<SoundReceiver>, SoundPlayoutMargin,
                                                 std::function<void(session::SoundReport)>) override {
        return std::make_shared<Pipeline>(*this);
    }

    DisplaySoundStatistics window;
    // In the order told, across all pipelines of this maker; back() is the latest value. An empty
    // entry means the session passed on no latency.
    std::vector<std::optional<TimeSpan>> pictureLatencies;
};

// Stands in for a sound connection that never delivers anything. The queue it is given is the one
// thing it answers with.
class RecordSoundReceiver final : public SoundReceiver {
public:
    explicit RecordSoundReceiver(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    void attach(std::shared_ptr<SoundReceiverOutput>) override {}
    void close() override {}

private:
    asio::any_io_executor queue_;
};

// The two latencies differ on purpose, 30 ms to enqueue and 40 ms to refresh, so a test can tell
// which of them the session used. The 50 frames over 1 s agree with the rate of 50.
DisplayStatistics recordPictureWindow() {
    DisplayStatistics window;
    window.period = TimeSpan::seconds(1);
    window.deliveredRate = 50;
    window.framesDelivered = 50;
    window.captureToEnqueue = LatencySummary{TimeSpan::milliseconds(30), TimeSpan::milliseconds(45)};
    window.captureToRefresh = LatencySummary{TimeSpan::milliseconds(40), TimeSpan::milliseconds(60)};
    window.isIdle = false;
    return window;
}

// Used both as the pipeline's answer and as the input for the expected digest, so the two sides of
// a comparison start from the same figures.
DisplaySoundStatistics recordSoundWindow() {
    DisplaySoundStatistics window;
    window.period = TimeSpan::seconds(1);
    window.packets = 100;
    window.underruns = 2;
    window.trims = 1;
    window.captureToOutput = LatencySummary{TimeSpan::milliseconds(70), TimeSpan::milliseconds(90)};
    return window;
}

class DisplaySessionRecord : public SessionFixture {
protected:
    DisplaySessionRecord() {
        environment.analytics = [this](const AnalyticsEvent& event) {
            // Other analytics events are dropped, so the size of recorded is the number of
            // sessions reported as ended.
            if (const auto* ended = std::get_if<AnalyticsEvent::DisplaySessionEnded>(&event.value)) {
                recorded.push_back(ended->summary);
            }
        };
        environment.sounds = sounds;
    }

    std::shared_ptr<FakeDisplayPeerConnection> connectKeeping(std::uint8_t n, bool sealed) {
        session::SharedFeatures features;
        features.sound = true;
        auto peer = connect(n, features, sealed);
        peer->onSend([this, n](const wire::ControlMessage& message) {
            lines.add("C" + std::to_string(n) + " > " + std::string(wire::toToken(message.kind())));
            // The transcript line holds no more than the message's token. Statistics reports are
            // kept whole as well, so that a test can look at their figures.
            if (const auto* report = message.as<wire::StatisticsReport>()) {
                reports.push_back(*report);
            }
        });
        return peer;
    }

    // Takes the steps in the order a real stream would: the generation is announced, its video
    // stream arrives, and the pipeline reports the first frame for that same generation. Tests
    // about a session's end depend on this, since without a shown picture no session is said to
    // have ended.
    void showPicture(std::uint8_t n, std::uint64_t generation) {
        deliver(n, streamAnnouncementMessage(generation));
        arriveVideo(n);
        pictures->report(P::FirstFrameShown{CaptureGeneration(generation), FrameSequenceNumber(0)});
        run();
    }

    void playSound(std::uint8_t n) {
        // Feeds the session its sound input directly. The number n decides which connection the
        // sound belongs to, and with it whether the report to the computer carries sound figures.
        yield(SessionInputs::SoundConnection{sessionConnection(n), std::make_shared<RecordSoundReceiver>(step.executor())});
        run();
    }

    /// Lets time pass while the computer keeps talking, so its connection is not taken as silent.
    void pass(TimeSpan span) {
        // Time moves in whole seconds, so a fraction rounds up: a span of 2.5 s would advance 3 s.
        // Each step is followed by a probe from the computer, which keeps any silence down to one
        // second; a single long advance would let the liveness check close the connection.
        for (TimeSpan passed; passed < span; passed = passed + TimeSpan::seconds(1)) {
            advance(TimeSpan::seconds(1));
            for (const auto& [n, peer] : peers) {
                // Closed peers stay in the map, so they have to be passed over here.
                if (!peer->isClosed()) {
                    deliver(n, wire::TimeProbe{1, 0});
                }
            }
        }
    }

    // Runs the coroutine to its end on the step executor. It writes to locals captured by
    // reference, so it must finish within run(); the check on returned shows that it did, and that
    // the lines were really filled in.
    StatisticsLines closeWindows() {
        StatisticsLines lines;
        bool returned = false;
        asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
            lines = co_await session->closeStatisticsWindows(ProcessResources{});
            returned = true;
        }, asio::detached);
        run();
        EXPECT_TRUE(returned);
        return lines;
    }

    std::shared_ptr<RecordSound> sounds = std::make_shared<RecordSound>();
    std::vector<DisplaySessionSummary> recorded;
    std::vector<wire::StatisticsReport> reports;
};

TEST_F(DisplaySessionRecord, AGreetedStreamedAndEndedSessionRecordsItsSummary) {
    startSession();
    connectKeeping(1, true);
    // These five seconds pass before the first picture and are missing from the recorded length:
    // the summary expects 90 + 10 = 100 s, not 105 s.
    clock->advance(TimeSpan::seconds(5));
    showPicture(1, 1);
    playSound(1);
    *pictures->window = session::PictureStatisticsWindow{recordPictureWindow(), wire::StatisticsReport{}};
    sounds->window = recordSoundWindow();
    board->showingPicture = 2;

    pass(TimeSpan::seconds(90));
    const auto lines = closeWindows();
    ASSERT_EQ(lines.size(), 2u) << "the picture's line, then the sound's";
    EXPECT_THAT(lines[0]->fieldsLine(), ::testing::Not(::testing::HasSubstr("stream=sound")));
    EXPECT_THAT(lines[1]->fieldsLine(), ::testing::HasSubstr("stream=sound"));
    EXPECT_EQ(lines[1]->peer(), computer);
    // The report set in the picture's window was empty, so the sound figures checked below were
    // added by the session.
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].sound) << "the sound rides the live connection";
    EXPECT_EQ(reports[0].sound->packets, 100u);
    EXPECT_EQ(reports[0].sound->underruns, 2u);
    // The window offers 30 ms to enqueue and 40 ms to refresh; the sound is told the 40 ms.
    EXPECT_EQ(sounds->pictureLatencies.back(), TimeSpan::milliseconds(40)) << "the refresh latency leads";
    ASSERT_TRUE(session->summary().lastStatistics);

    // Time after the last closed window still counts towards the session's length.
    pass(TimeSpan::seconds(10));
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::disconnect));

    SoundSessionDigest digest;
    digest.include(recordSoundWindow());
    ASSERT_EQ(recorded.size(), 1u);
    // The rate of 50 and the latency of 30 ms come from the picture window. The latency here is
    // the one to enqueue, unlike the 40 ms given to the sound.
    EXPECT_EQ(recorded[0], DisplaySessionSummary::make(LinkKind::wifi, QualityLevel::low, TimeSpan::seconds(100),
                                                       DisplaySessionEndCause::computerDisconnected, 50,
                                                       TimeSpan::milliseconds(30), 2, digest, true,
                                                       AnalyticsEncoding::raw));
    EXPECT_TRUE(log->contains("session of Computer " + computer.uuidString() + " ended: the Computer disconnected"));
}

// The parameter says whether the display offers remote viewing. A test that does not read it
// simply runs the same way twice.
class DisplaySessionRecordQuitting : public DisplaySessionRecord, public ::testing::WithParamInterface<bool> {
protected:
    // Waits for the whole farewell: run() must carry the coroutine to its end, because returned is
    // a local captured by reference. The reason is copied into the coroutine.
    void quit(wire::WireGoodbyeReason reason = wire::WireGoodbyeReason::quit) {
        bool returned = false;
        asio::co_spawn(step.executor(), [&, reason]() -> asio::awaitable<void> {
            co_await session->quit(reason);
            returned = true;
        }, asio::detached);
        run();
        EXPECT_TRUE(returned);
    }
};

// A computer this display lets go (the person disconnects it, or it gives way to another computer
// in a crowd) is not one the display quit on.
TEST_P(DisplaySessionRecordQuitting, AComputerThisDisplayLetsGoIsSaidToBeDisconnectedByIt) {
    startSession();
    connectKeeping(1, false);
    showPicture(1, 1);
    pass(TimeSpan::seconds(30));
    quit(wire::WireGoodbyeReason::disconnect);
    EXPECT_TRUE(log->contains("session of Computer " + computer.uuidString() + " ended: this display disconnected it"));
    // The log must give the cause as a sentence, not as the name of the enumerator.
    EXPECT_FALSE(log->contains("ended: displayQuit"));
}

TEST_P(DisplaySessionRecordQuitting, TheEndIsLoggedAndRecordedUnlessTheDisplayIsWatchedRemotely) {
    const bool offersRemote = GetParam();
    // Has to be set before startSession, like the rest of the environment.
    environment.offersRemote = offersRemote;
    startSession();
    connectKeeping(1, false);
    showPicture(1, 1);
    pass(TimeSpan::seconds(30));
    quit();
    EXPECT_TRUE(log->contains("session of Computer " + computer.uuidString() + " ended: this display quit"));
    EXPECT_FALSE(log->contains("ended: displayQuit"));
    // Remote viewing holds back the analytics record alone; the log sentence checked above is
    // written in both cases.
    if (offersRemote) {
        EXPECT_TRUE(recorded.empty());
        return;
    }
    ASSERT_EQ(recorded.size(), 1u);
    // The session lasted the 30 s since its picture. Nobody called closeWindows, so the rate is 0,
    // the latency is empty and the sound digest is the default one.
    EXPECT_EQ(recorded[0], DisplaySessionSummary::make(LinkKind::wifi, QualityLevel::low, TimeSpan::seconds(30),
                                                       DisplaySessionEndCause::displayQuit, 0, std::nullopt, 0,
                                                       SoundSessionDigest{}, false, AnalyticsEncoding::raw))
        << "no statistics period closed: no rate and no latency";
}

INSTANTIATE_TEST_SUITE_P(RemoteViewing, DisplaySessionRecordQuitting, ::testing::Bool());

// A greeted connection is not enough: with no picture shown, the goodbye leaves neither a log
// sentence nor a record.
TEST_F(DisplaySessionRecord, AComputerThatNeverShowedAPictureEndsNoSession) {
    startSession();
    connectKeeping(1, false);
    pass(TimeSpan::seconds(5));
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::quit));
    EXPECT_FALSE(log->contains("ended: "));
    EXPECT_TRUE(recorded.empty());
}

TEST_F(DisplaySessionRecord, HealthBeatsOfTheLiveConnectionFeedTheRecordAndTheNextLine) {
    startSession();
    connectKeeping(1, false);
    showPicture(1, 1);
    // Connection 1 carries the picture and is therefore the live one; connection 2 is greeted but
    // stays a spare.
    connectKeeping(2, false);
    *pictures->window = session::PictureStatisticsWindow{recordPictureWindow(), wire::StatisticsReport{}};

    wire::HealthBeat replacing;
    replacing.sentFrames = 57;
    replacing.replacedFrames = 3;
    wire::HealthBeat still;
    still.unchangedFrames = 60;
    still.sentFrames = 0;
    still.input = wire::InputPostFigures{10, 1, std::nullopt};
    wire::HealthBeat flood;
    // The beat's count is unsigned 64-bit while the session's total is signed, so this value does
    // not fit and tests the conversion as well as the sum.
    flood.replacedFrames = std::numeric_limits<std::uint64_t>::max();

    // Sent first on the spare connection: had it counted, the total would already be at its
    // maximum and not 0.
    deliver(2, flood);
    EXPECT_EQ(session->summary().framesReplaced, 0) << "a spare connection's beat changes nothing";
    deliver(1, replacing);
    deliver(1, still);
    // The latest beat decides: 60 unchanged frames and none sent mean a still screen, although the
    // beat before it had sent 57.
    EXPECT_TRUE(session->summary().computerScreenStill);
    EXPECT_EQ(session->summary().framesReplaced, 3);
    EXPECT_EQ(session->summary().inputFigures, still.input);

    const auto lines = closeWindows();
    ASSERT_EQ(lines.size(), 1u) << "no sound, no sound line";
    EXPECT_FALSE(session->summary().computerScreenStill) << "taken by the window";
    EXPECT_FALSE(session->summary().inputFigures);
    // at() throws when no report was sent, which fails the test instead of reading past the end.
    EXPECT_FALSE(reports.at(0).sound);
    EXPECT_EQ(session->summary().sound, SoundSessionDigest{});

    deliver(1, flood);
    EXPECT_EQ(session->summary().framesReplaced, std::numeric_limits<std::int64_t>::max()) << "saturates";
    EXPECT_FALSE(session->summary().computerScreenStill);
}

// The line and the report follow different rules. Sound on any connection of the session gets its
// line and enters the totals, but the report takes sound figures from the live connection, here
// connection 1, which has none.
TEST_F(DisplaySessionRecord, SoundOnAnotherConnectionGivesItsLineButNoFiguresInTheReport) {
    startSession();
    connectKeeping(1, false);
    showPicture(1, 1);
    connectKeeping(2, false);
    playSound(2);
    ASSERT_TRUE(session->playsSound());
    *pictures->window = session::PictureStatisticsWindow{recordPictureWindow(), wire::StatisticsReport{}};
    sounds->window = recordSoundWindow();

    const auto lines = closeWindows();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].sound);
    EXPECT_EQ(session->summary().sound.underruns, 2) << "the window is in the session's sound totals";
}

TEST_F(DisplaySessionRecord, APictureDrawnWithTilesCarriesItsTileFiguresOnItsLine) {
    startSession();
    connectKeeping(1, false);
    showPicture(1, 1);
    DisplayTileStatistics tiles;
    tiles.tileUpdates = 30;
    tiles.compose = LatencySummary{TimeSpan::milliseconds(4), TimeSpan::milliseconds(9)};
    *pictures->window = session::PictureStatisticsWindow{recordPictureWindow(), wire::StatisticsReport{}, tiles};

    const auto withTiles = closeWindows();
    ASSERT_EQ(withTiles.size(), 1u);
    // Lines come back through a base type; the picture's own figures can be reached only through
    // the concrete class.
    const auto* line = dynamic_cast<const DisplayStatisticsLine*>(withTiles[0].get());
    ASSERT_NE(line, nullptr);
    const auto* picture = line->picture();
    ASSERT_TRUE(picture && picture->tiles) << "the block-video judgement reads the tiles of this line";
    EXPECT_EQ(*picture->tiles, tiles);
    EXPECT_THAT(line->fieldsLine(), ::testing::HasSubstr("tile_updates=30"));

    *pictures->window = session::PictureStatisticsWindow{recordPictureWindow(), wire::StatisticsReport{}};
    // A second window in the same session, this time without tiles, shows that tile figures are
    // not carried over from the line before.
    const auto plain = closeWindows();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_THAT(plain[0]->fieldsLine(), ::testing::Not(::testing::HasSubstr("tile_updates")));
}

// Sound can play before any picture. The session then has a sound line to give, but sends the
// computer no report.
TEST_F(DisplaySessionRecord, WithoutAPictureOnlyTheSoundLineComesBack) {
    startSession();
    connectKeeping(1, false);
    playSound(1);
    sounds->window = recordSoundWindow();
    const auto lines = closeWindows();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->peer(), computer);
    EXPECT_TRUE(reports.empty()) << "no report without a picture";
}

} // namespace
} // namespace ov::testing::display_session_record_test
