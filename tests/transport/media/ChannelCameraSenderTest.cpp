/*
 * Drives the camera sender over a fake byte channel whose writes stay pending until the test
 * settles them. A test hands a frame to `send`, runs the io context, inspects the bytes the
 * channel took, then settles the write or ends the connection and compares the recorded callbacks.
 * Callbacks arrive through the executor, so expectations on them come after a `run()`. The
 * fixture's channel, clock, log and output are shared with the sender it makes, and the last test
 * also covers sealed records.
 */
#include "transport/media/ChannelCameraSender.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

namespace ov::channel_camera_sender_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;
using testing::displayReader;

// The two lengths are only what the header declares. They are independent of the buffers in
// `EncodedFrame`, which lets a test declare 4'999 bytes for a section that holds 5'000.
wire::FrameHeader cameraHeader(std::uint64_t sequence, std::uint32_t parameterSetsLength, std::uint32_t accessUnitLength,
                               wire::WireCodec codec = wire::WireCodec::h264) {
    wire::FrameHeader header;
    header.content = wire::FrameContent{
        wire::CompressedPicture{codec, 1280, 720, 4, 1, parameterSetsLength, accessUnitLength, {}}};
    header.flags = wire::FrameFlags::standsAlone() | wire::FrameFlags::carriesParameterSets();
    header.sequence = sequence;
    return header;
}

/// An encoded frame whose sections live in buffers the test keeps, with a lease that notes its release.
struct EncodedFrame {
    // The parameter sets, filled with 0x11; `second` is the access unit, filled with 0x22. The
    // different fill makes swapped or overlapping sections show up in a byte comparison.
    Bytes first;
    Bytes second;
    bool released = false;

    EncodedFrame(std::size_t firstLength, std::size_t secondLength) : first(firstLength, 0x11), second(secondLength, 0x22) {}

    // The lease's callback captures `this`, so the `EncodedFrame` must stay in place and outlive
    // the leases made from it. `released` is cleared on each call and therefore speaks of the
    // latest frame.
    OutboundFrame frame(const wire::FrameHeader& header) {
        released = false;
        return OutboundFrame{header, std::make_shared<FrameLease>(nullptr, first, second, [this] { released = true; })};
    }
    // The plaintext expected on the channel: the header's prefix, then the parameter sets, then
    // the access unit, with nothing between them.
    Bytes message(const wire::FrameHeader& header) const {
        const auto prefix = header.cameraMessagePrefix();
        Bytes bytes(prefix.begin(), prefix.end());
        bytes.insert(bytes.end(), first.begin(), first.end());
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    }
};

// Completions and the closure go into one list of strings, so a test can check their order
// relative to each other. The full completions are kept beside it for the timings.
class RecordingOutput final : public CameraSenderOutput {
public:
    void cameraSenderDidComplete(CameraSender&, const FrameSendCompletion& completion) override {
        completions.push_back(completion);
        const auto failure = completion.outcome.failure();
        calls.push_back("complete " + completion.sequence.description() + " " +
                        (failure ? std::string(toToken(*failure)) : std::string("sent")));
    }
    void cameraSenderDidClose(CameraSender&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
    }
    std::vector<std::string> calls;
    std::vector<FrameSendCompletion> completions;
};

class ChannelCameraSenderTest : public testing::FakeChannelTest {
protected:
    // Takes `channel` and `output` as they are at the time of the call, so a test that wants fresh
    // ones must replace them first. Without a `sealing` the message goes out as plaintext.
    std::shared_ptr<ChannelCameraSender> make(std::shared_ptr<SealedChannel> sealing = nullptr) {
        auto sender = ChannelCameraSender::make(
            channel,
            displayReader(wire::ChannelKind::camera()),
            std::move(sealing), io.get_executor(), clock, log);
        sender->attach(output, io.get_executor());
        return sender;
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    EncodedFrame encoded{24, 5'000};
};

TEST_F(ChannelCameraSenderTest, oneFrameAtATimeGoesOutWholeWithItsTimingsAndTheLeaseComesBackAtOnce) {
    auto sender = make();
    EXPECT_EQ(sender->maximumFramesInFlight(), 1);
    sender->start();
    EXPECT_EQ(channel->pendingReceiveLength(), 4'096U); // the end watch

    const auto first = cameraHeader(1, 24, 5'000);
    sender->send(encoded.frame(first));
    // The lease is back before the io context has run, so the encoder's buffers are free as soon
    // as `send` returns, even though the write is still to come.
    EXPECT_TRUE(encoded.released);
    sender->send(encoded.frame(cameraHeader(2, 24, 5'000))); // while the first is in flight
    EXPECT_TRUE(encoded.released);
    run();
    ASSERT_EQ(channel->sends().size(), 1U);
    EXPECT_EQ(channel->sends().front(), encoded.message(first));
    // The refusal of frame 2 is told while frame 1 is still pending, so completions follow the
    // order of the outcomes and not that of the sends.
    EXPECT_EQ(output->calls, std::vector<std::string>{"complete 2 limitExceeded"});

    // The clock moves before the write settles, which separates the two timings: the start keeps
    // the earlier reading of 1'000 and the end gets 5'000.
    clock->set(MonotonicInstant(5'000));
    channel->settleSends();
    // Settling the write does not free the place by itself. The completion has to be delivered
    // first, so frame 3 is still refused, and its refusal comes after the completion of frame 1.
    sender->send(encoded.frame(cameraHeader(3, 24, 5'000))); // settled, but not yet delivered
    run();
    EXPECT_EQ(output->calls,
              (std::vector<std::string>{"complete 2 limitExceeded", "complete 1 sent", "complete 3 limitExceeded"}));
    // The byte count covers the whole message: the header prefix plus 24 and 5'000 bytes of
    // sections.
    const auto bytes = static_cast<std::int64_t>(encoded.message(first).size());
    EXPECT_EQ(output->completions[1].outcome,
              FrameSendOutcome::sent(FrameSendTimings{MonotonicInstant(1'000), MonotonicInstant(5'000), ByteCount(bytes)}));

    sender->send(encoded.frame(cameraHeader(4, 24, 5'000)));
    run();
    // Two writes for four frames: the refused frames 2 and 3 put nothing on the channel.
    EXPECT_EQ(channel->sends().size(), 2U);
    channel->settleSends();
    run();
    EXPECT_EQ(output->calls.back(), "complete 4 sent");
}

TEST_F(ChannelCameraSenderTest, aFrameSentBeforeTheStartWaitsForIt) {
    auto sender = make();
    // The frame is neither written nor refused before the start. It takes the single place and
    // goes out once `start` is called.
    sender->send(encoded.frame(cameraHeader(7, 24, 5'000)));
    run();
    EXPECT_TRUE(channel->sends().empty());
    sender->start();
    run();
    ASSERT_EQ(channel->sends().size(), 1U);
    channel->settleSends();
    run();
    EXPECT_EQ(output->calls, std::vector<std::string>{"complete 7 sent"});
}

TEST_F(ChannelCameraSenderTest, framesThatDoNotMatchTheirHeaderAreRefusedAndLoggedOnce) {
    auto sender = make();
    sender->start();
    auto unleased = encoded.frame(cameraHeader(4, 24, 5'000));
    // Without a lease there are no sections to compare with the header, so the frame has to be
    // refused before anything is read from it.
    unleased.lease.reset();
    auto releasedEarly = encoded.frame(cameraHeader(5, 24, 5'000));
    // The buffers still exist here and their lengths match the header. What makes the frame
    // invalid is that its lease has already been given back.
    releasedEarly.lease->release();
    const std::vector<OutboundFrame> frames{
        encoded.frame(cameraHeader(1, 24, 4'999)),                       // the access unit is longer
        encoded.frame(cameraHeader(2, 25, 5'000)),                       // the parameter sets are shorter
        encoded.frame(cameraHeader(3, 24, 5'000, wire::WireCodec::hevc)), // not a camera codec
        unleased,
        releasedEarly,
    };
    for (const auto& frame : frames) {
        sender->send(frame);
    }
    run();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"complete 1 malformed", "complete 2 malformed", "complete 3 malformed",
                                                       "complete 4 malformed", "complete 5 malformed"}));
    EXPECT_TRUE(channel->sends().empty());
    // Five refusals leave one log entry, for the first of them. The output still hears of each
    // frame, so a steady run of bad frames does not flood the log.
    EXPECT_EQ(log->messages(LogCategory::transport),
              std::vector<std::string>{"The camera connection refused frame 1: its header or its sections are not valid"});
    EXPECT_EQ(log->entries().front().level, LogLevel::error);
}

TEST_F(ChannelCameraSenderTest, closingWithAnUnwrittenFrameReportsItBeforeTheClosureAndRefusesLaterFrames) {
    auto sender = make();
    sender->send(encoded.frame(cameraHeader(1, 24, 5'000)));
    sender->close();
    // The first cause stands: this second close changes neither the reported cause nor the number
    // of cancels, and the `start` after it writes nothing.
    sender->close(ConnectionClosureCause::linkLost());
    sender->start();
    sender->send(encoded.frame(cameraHeader(2, 24, 5'000)));
    run();
    EXPECT_TRUE(channel->sends().empty());
    EXPECT_EQ(channel->cancels, 1);
    // Frame 1 was never written, so it is settled before the closure is told. Frame 2 comes after
    // the closure and still gets a completion, so a caller that counts its frames is not left
    // waiting.
    EXPECT_EQ(output->calls, (std::vector<std::string>{"complete 1 connectionClosed", "close closedByThisDisplay(sessionEnded)",
                                                       "complete 2 connectionClosed"}));
    EXPECT_EQ(log->messages(LogCategory::transport),
              std::vector<std::string>{"The camera connection ended: closedByThisDisplay(sessionEnded)"});

    auto late = std::make_shared<RecordingOutput>();
    sender->attach(late, io.get_executor());
    // Even an output attached after the end is told through the executor and not from inside
    // `attach`. It gets the closure but not the earlier completions.
    EXPECT_TRUE(late->calls.empty());
    run();
    EXPECT_EQ(late->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
}

// One way for the connection to end while frame 1 is being written. `end` acts on the channel, and
// `calls` is the entire record expected afterwards.
struct EndCase {
    const char* name;
    std::function<void(FakeByteChannel&)> end;
    std::vector<std::string> calls;
};

TEST_F(ChannelCameraSenderTest, aFailedWriteOrTheComputerLeavingClosesTheSenderAndSettlesTheWrittenFrame) {
    const std::vector<EndCase> cases{
        {"a write fails",
         [](FakeByteChannel& c) { c.settleSends(ChannelFailure{ChannelFailure::Cause::other, "gone"}); },
         {"close linkLost", "complete 1 connectionClosed"}},
        {"the computer leaves while the frame is written, which then completes",
         [](FakeByteChannel& c) {
             // The end comes first, yet the write then succeeds, so the frame counts as sent
             // although the closure was told before it.
             c.deliverEnd();
             c.settleSends();
         },
         {"close endedByPeer", "complete 1 sent"}},
        {"the computer sends something it may not",
         [](FakeByteChannel& c) {
             c.deliverBytes(Bytes{10, 0, 0, 0, 3, 1});
             // The write fails as well, but after the forbidden bytes, so the closure names the
             // protocol violation and not a lost link.
             c.settleSends(ChannelFailure{ChannelFailure::Cause::other, "cancelled"});
         },
         {"close protocolViolation(" + std::string(wire::WireError::unexpectedMessage(259).what()) + ")",
          "complete 1 connectionClosed"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A closed sender does not come back, so each case gets its own channel and output, both
        // replaced before `make` picks them up.
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        output = std::make_shared<RecordingOutput>();
        auto sender = make();
        sender->start();
        sender->send(encoded.frame(cameraHeader(1, 24, 5'000)));
        run();
        // The write must be under way before the connection ends. A frame still waiting would be
        // settled ahead of the closure, as in the previous test.
        ASSERT_EQ(channel->sends().size(), 1U);
        entry.end(*channel);
        run();
        EXPECT_EQ(output->calls, entry.calls);
    }
}

TEST_F(ChannelCameraSenderTest, aSealedMessageIsCutIntoMebibyteRecordsAndOnlyTheLastReportsIt) {
    SealedChannel cutting(keysOf(1, 2));
    // Two and a half mebibytes: two full records and one of 524'288 bytes, each 20 bytes longer on
    // the wire than its plaintext.
    CameraMessage message{Bytes(2 * 1'048'576 + 524'288, 0x5a)};
    int processed = 0;
    std::move(message).write(&cutting, *channel, [&](std::optional<ChannelFailure>) { ++processed; });
    const auto sends = channel->sends();
    ASSERT_EQ(sends.size(), 3U);
    EXPECT_EQ(sends[0].size(), 1'048'576U + 20);
    EXPECT_EQ(sends[1].size(), 1'048'576U + 20);
    EXPECT_EQ(sends[2].size(), 524'288U + 20);
    channel->settleSends();
    // Three writes were settled but the callback ran once, so a message that spans several records
    // still counts as one send.
    EXPECT_EQ(processed, 1);

    // Through the sender, a frame's message opens on the computer's side as it was.
    auto display = std::make_shared<SealedChannel>(keysOf(1, 2));
    // The mirrored key arguments make this the other end: what `display` seals with its sending
    // key, `computer` opens with its receiving key.
    SealedChannel computer(keysOf(2, 1));
    channel = std::make_shared<FakeByteChannel>(io.get_executor());
    auto sender = make(display);
    sender->start();
    const auto header = cameraHeader(3, 24, 5'000);
    sender->send(encoded.frame(header));
    run();
    Bytes opened;
    // The opener hands out plaintext through a callback, so the pieces are appended in order and
    // compared as one message. The write need not be settled, since the fake channel keeps the
    // bytes it was given.
    computer.opener().withLock([&](RecordOpener& opener) {
        opener.open(channel->sentBytes(), [&](std::span<const std::uint8_t> p) { opened.insert(opened.end(), p.begin(), p.end()); });
    });
    EXPECT_EQ(opened, encoded.message(header));
}

} // namespace
} // namespace ov::channel_camera_sender_test
