/*
 * Checks how a session runs a speed test for its computer: a start message names a test, a stream
 * and a number of bursts, the stream's frames are timed as they arrive, and a report with the
 * arrivals goes back. One fixture drives the whole session and covers completion, refusal, early
 * endings, oversized requests and bursts that come before their start. The other works on the
 * stream router alone and follows how the limit on frame length rises for bursts while pictures
 * keep the display's own limit.
 */
#include "SessionTestKit.h"

#include "wire/framing/MessageLimits.h"
#include "wire/media/FrameHeader.h"

#include <gmock/gmock.h>

namespace ov::testing::display_session_speed_test_test {
namespace {

using ::testing::ElementsAre;

/// A session whose computer runs speed tests on video stream 1 of connection 1; every report and
/// statement sent on that connection is kept whole.
class DisplaySessionSpeedTest : public SessionFixture {
protected:
    // Empties the transcript at the end, so the greeting does not show up among the lines a test
    // checks.
    void connectComputer() {
        startSession();
        auto peer = connect(1);
        peer->onSend([this](const wire::ControlMessage& message) {
            lines.add("C1 > " + std::string(wire::toToken(message.kind())));
            if (const auto* report = message.as<wire::SpeedTestReport>()) {
                reports.push_back(*report);
            }
        });
        transcript();
    }

    // The stream is fixed at 1, so a test must bring that same stream with arriveVideo(1, 1) for
    // its bursts to be timed.
    static wire::ControlMessage speedStart(std::uint32_t test, std::uint32_t bursts, std::uint32_t burstBytes = 1000) {
        wire::SpeedTestStart start;
        start.test = test;
        start.stream = 1;
        start.bursts = bursts;
        start.burstBytes = burstBytes;
        return wire::ControlMessage(start);
    }

    // The length defaults to the 1000 bytes that the tests deliver as the body; the two have to
    // agree.
    static wire::FrameHeader burstHeader(std::uint32_t test, std::uint64_t sequence, std::uint32_t length = 1000) {
        wire::FrameHeader header;
        header.sequence = sequence;
        header.content.value = wire::SpeedTestPayload{test, length};
        return header;
    }

    // Empty both when no status was published yet and when the latest one carries no test, so it
    // also serves to see that a test is over.
    std::optional<ProgressFraction> lastProgress() const {
        return board->statuses.empty() ? std::nullopt : board->statuses.back().speedTestProgress;
    }

    std::vector<wire::SpeedTestReport> reports;
};

TEST_F(DisplaySessionSpeedTest, FourBurstsAreTimedReportedAsTheyArriveAndTheirLimitEndsWithTheTest) {
    connectComputer();
    auto stream = arriveVideo(1, 1);
    deliver(1, speedStart(7, 4));
    // Bursts may be as long as the test asks, body and header (the stream on its own shows that
    // pictures keep the display's limit meanwhile).
    ASSERT_TRUE(stream->frameLengthLimit());
    // 1000 bytes of body plus 128 on top for the header.
    EXPECT_GE(*stream->frameLengthLimit(), 1128U);
    EXPECT_TRUE(log->contains("speed test 7 on " + sessionConnection(1).uuidString() +
                              ": 4 bursts of 1000 bytes on stream 1"));
    EXPECT_EQ(lastProgress(), ProgressFraction(0.0));

    std::vector<std::optional<ProgressFraction>> progress;
    std::vector<std::uint64_t> firstBytes;
    for (std::uint64_t sequence = 0; sequence < 4; ++sequence) {
        // Read before the frame is delivered, and the clock moves only after it is handled, so the
        // recorded first byte must match exactly. Each burst starts 2 ms after the one before.
        firstBytes.push_back(clock->now().nanoseconds());
        stream->deliverFrame(burstHeader(7, sequence), {std::vector<std::uint8_t>(1000)});
        run();
        progress.push_back(lastProgress());
        clock->advance(TimeSpan::milliseconds(2));
    }
    // After each burst the fraction is bursts timed over bursts asked, 1/4, 2/4, 3/4. The fourth
    // ends the test, so the status carries no progress instead of 1.0.
    EXPECT_THAT(progress, ElementsAre(ProgressFraction(0.25), ProgressFraction(0.5), ProgressFraction(0.75),
                                      std::nullopt));
    // One report for the whole test, not one per burst.
    EXPECT_THAT(transcript(), ElementsAre("C1 > speedTestReport"));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].test, 7U);
    EXPECT_EQ(reports[0].outcome, wire::WireSpeedTestOutcome::completed);
    ASSERT_EQ(reports[0].arrivals.size(), 4U);
    for (std::uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(reports[0].arrivals[index].sequence, index);
        EXPECT_EQ(reports[0].arrivals[index].firstByte, firstBytes[index]);
        // The clock stands still during a delivery, so the two times may be equal.
        EXPECT_GE(reports[0].arrivals[index].lastByte, reports[0].arrivals[index].firstByte);
    }
    EXPECT_TRUE(log->contains("speed test 7 completed: 4 of 4 bursts timed"));
    // The test is over: the stream is back to the reader's own limit.
    EXPECT_EQ(stream->frameLengthLimit(), wire::MessageLimits::absoluteMaximumFrameLength);
    EXPECT_FALSE(session->speedTest());
}

TEST_F(DisplaySessionSpeedTest, AStreamThatNeverArrivesIsRefusedAfterFiveSecondsOneThatArrivesInTimeIsRecorded) {
    connectComputer();
    deliver(1, speedStart(1, 2));
    // Stops 1 ms short of the wait to show that the refusal comes at the limit and not before.
    advance(DisplaySession::burstStreamWait - TimeSpan::milliseconds(1));
    EXPECT_TRUE(reports.empty());
    advance(TimeSpan::milliseconds(1));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].outcome, wire::WireSpeedTestOutcome::refused);
    EXPECT_TRUE(reports[0].arrivals.empty());
    EXPECT_TRUE(log->contains("speed test 1 refused: 0 of 2 bursts timed"));

    deliver(1, speedStart(2, 2));
    advance(TimeSpan::seconds(4));
    auto stream = arriveVideo(1, 1);
    // A recorder exists from the moment the stream is there; until then the test is merely
    // waiting.
    ASSERT_TRUE(session->speedTest() && session->speedTest()->recorder);
    advance(TimeSpan::seconds(2));  // the overdue wait ended with the stream's arrival
    // 4 s + 2 s = 6 s since the start, longer than the wait, yet the one report is still the
    // refusal of test 1.
    EXPECT_EQ(reports.size(), 1U);
    stream->deliverFrame(burstHeader(2, 0), {std::vector<std::uint8_t>(1000)});
    stream->deliverFrame(burstHeader(2, 1), {std::vector<std::uint8_t>(1000)});
    run();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1].outcome, wire::WireSpeedTestOutcome::completed);
    EXPECT_EQ(reports[1].arrivals.size(), 2U);
}

TEST_F(DisplaySessionSpeedTest, ATestEndedEarlyReportsTheBurstsTimedSoFar) {
    enum class Ending { replaced, cancelled, streamClosed };
    const std::vector<std::pair<Ending, const char*>> endings{{Ending::replaced, "a new test replaces it"},
                                                              {Ending::cancelled, "the computer cancels it"},
                                                              {Ending::streamClosed, "its stream closes"}};
    for (const auto& [ending, name] : endings) {
        SCOPED_TRACE(name);
        reports.clear();
        // The session is made in the first round and kept, so each later round also shows that the
        // one before left nothing behind.
        if (!session) {
            connectComputer();
        }
        auto stream = arriveVideo(1, 1);
        deliver(1, speedStart(1, 4));
        stream->deliverFrame(burstHeader(1, 0), {std::vector<std::uint8_t>(1000)});
        run();
        switch (ending) {
        // Test 1 ends because test 2 starts on the same stream; test 2 is then still running and
        // has to be cancelled below.
        case Ending::replaced: deliver(1, speedStart(2, 4)); break;
        case Ending::cancelled: deliver(1, wire::ControlMessage(wire::SpeedTestCancel{1})); break;
        case Ending::streamClosed:
            stream->closeWith(ConnectionClosureCause::linkLost());
            run();
            break;
        }
        ASSERT_GE(reports.size(), 1U);
        EXPECT_EQ(reports[0].test, 1U);
        EXPECT_EQ(reports[0].outcome, wire::WireSpeedTestOutcome::cancelled);
        // One of four bursts was delivered, and an early ending still reports it.
        EXPECT_EQ(reports[0].arrivals.size(), 1U);
        // No test is left running for the next case.
        deliver(1, wire::ControlMessage(wire::SpeedTestCancel{2}));
        // In the rounds without a second test, the cancel for test 2 meets nothing to end.
        EXPECT_FALSE(session->speedTest());
    }
}

TEST_F(DisplaySessionSpeedTest, TheComputersBurstCountNeverSizesMoreThanOneReport) {
    connectComputer();
    arriveVideo(1, 1);
    // Not a count the wire lets through, but the session must not trust the reader for it.
    deliver(1, speedStart(3, UINT32_MAX, UINT32_MAX));
    ASSERT_TRUE(session->speedTest() && session->speedTest()->recorder);
    // The recorder expects the session's own maximum and not the four billion asked for, which
    // bounds the size of the report.
    EXPECT_EQ(session->speedTest()->recorder->expectedBursts(), SpeedTestLimits::maximumBursts);
    // The length stops at the largest 32-bit value. Adding 128 for the header without that stop
    // would wrap round to 127.
    EXPECT_EQ(SpeedTestLimits::burstFrameLength(UINT32_MAX), UINT32_MAX);
}

TEST_F(DisplaySessionSpeedTest, BurstsOfATestNotYetStartedAreKeptForIt) {
    connectComputer();
    auto stream = arriveVideo(1, 1);
    deliver(1, speedStart(4, 1));
    // The single burst completes test 4, so no test is running when the next burst comes.
    stream->deliverFrame(burstHeader(4, 0), {std::vector<std::uint8_t>(1000)});
    run();
    ASSERT_EQ(reports.size(), 1U);
    // The stream reads on: a burst of the next test arrives before its start and is kept for it.
    stream->deliverFrame(burstHeader(5, 1), {std::vector<std::uint8_t>(1000)});
    run();
    deliver(1, speedStart(5, 2));
    // The kept burst counts from the start: 1 of 2 gives 0.5 before another one arrives.
    EXPECT_EQ(lastProgress(), ProgressFraction(0.5));
    stream->deliverFrame(burstHeader(5, 2), {std::vector<std::uint8_t>(1000)});
    run();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1].outcome, wire::WireSpeedTestOutcome::completed);
    ASSERT_EQ(reports[1].arrivals.size(), 2U);
    // The numbers 1 and 2 complete a test of two bursts: it is the count that ends it, and the
    // numbering need not begin at 0.
    EXPECT_EQ(reports[1].arrivals[0].sequence, 1U);
    EXPECT_EQ(reports[1].arrivals[1].sequence, 2U);
}

TEST_F(DisplaySessionSpeedTest, ForgettingTheConnectionEndsTheTestWithoutAReport) {
    connectComputer();
    arriveVideo(1, 1);
    deliver(1, speedStart(1, 4));
    closedByTransport(1, ConnectionClosureCause::linkLost());
    EXPECT_FALSE(session->speedTest());
    // The other early endings send a report, but here the connection that would carry it is gone.
    EXPECT_TRUE(reports.empty());
}

/// The stream alone: speed-test frames may be as long as a running test asks, pictures may not.
class SpeedTestFrameLimit : public ::testing::Test {
protected:
    // Counts the pictures the router lets through. It gives back no sink, so no body is ever
    // taken.
    class CountingOutput final : public FrameReceiverOutput {
    public:
        std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override {
            ++asked;
            return nullptr;
        }
        void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader&, FrameEnd) override {}
        void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override {}
        int asked = 0;
    };

    // The header alone states the picture's size; no body is needed, because the router decides
    // from the header.
    static wire::FrameHeader pictureOf(std::uint32_t bytes) {
        wire::FrameHeader header;
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::h264;
        picture.accessUnitLength = bytes;
        header.content.value = picture;
        return header;
    }

    StepExecutor step;
    // Built from step, which must stay declared above it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
};

TEST_F(SpeedTestFrameLimit, APictureKeepsTheDisplaysLimitWhileBurstsMayBeLonger) {
    auto receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    auto stream = std::make_shared<session::VideoStreamRouter>(receiver, clock, [] {});
    auto output = std::make_shared<CountingOutput>();
    // The picture pipeline reads the stream through the router.
    FrameReceiver& pipelineSide = *stream;
    pipelineSide.attach(output);
    step.runReady();

    stream->limitFrames(2000);
    // Without a speed test the display's limit goes straight down to the receiver.
    EXPECT_EQ(receiver->frameLengthLimit(), 2000U);
    auto recorder = std::make_shared<BurstArrivalRecorder>(1, 4, *clock, nullptr);
    stream->raiseBurstLimit(SpeedTestLimits::burstFrameLength(10'000));
    stream->recordBursts(recorder);
    // The receiver has one limit for all frames, so it takes the larger one: 10'000 + 128 for
    // bursts, against 2000 for pictures.
    EXPECT_EQ(receiver->frameLengthLimit(), 10'128U);

    // A picture within the display's limit reaches the pipeline; a longer one is dropped unread.
    EXPECT_NE(stream->frameReceiverBodySinkFor(*receiver, [] {
        wire::FrameHeader header;
        // 9000 bytes are over the picture limit, but as a burst of the running test the frame gets
        // a sink. It comes from the recorder, as the output's count shows below.
        header.content.value = wire::SpeedTestPayload{1, 9000};
        return header;
    }()), nullptr);
    stream->frameReceiverBodySinkFor(*receiver, pictureOf(1000));
    EXPECT_EQ(output->asked, 1);
    // The receiver would now let 9000 bytes pass, so the router itself has to hold pictures to
    // 2000; the count stays at 1.
    stream->frameReceiverBodySinkFor(*receiver, pictureOf(9000));
    EXPECT_EQ(output->asked, 1);

    // The raise ends with the test; a pipeline's own raise stays.
    pipelineSide.limitFrameLength(3000);
    // The recorder is named so that the router knows whose raise to take back. What remains is the
    // larger of the display's 2000 and the pipeline's 3000.
    stream->stopRecordingBursts(recorder);
    EXPECT_EQ(receiver->frameLengthLimit(), 3000U);
    // 2500 is over the display's limit but within the pipeline's own, so the picture gets through.
    stream->frameReceiverBodySinkFor(*receiver, pictureOf(2500));
    EXPECT_EQ(output->asked, 2);
    stream->closeRoutes();
    receiver->close();
    step.runReady();
}

} // namespace
} // namespace ov::testing::display_session_speed_test_test
