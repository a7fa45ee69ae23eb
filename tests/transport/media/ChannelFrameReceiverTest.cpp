/*
 * Feeds frame messages, plain or sealed, to a frame receiver in pieces of chosen sizes and checks
 * what its output and body sinks are told. The receiver reads a header, asks the output for a
 * sink, passes the body on, and reports the end of the frame and finally the closure. Later tests
 * use a sink that lends its own memory, and check which bytes land there directly and that no read
 * or opening runs past a plane. Their delivery loops never hand over more than the pending receive
 * asked for, and run the io context after each piece so that the next receive is posted. The last
 * test covers the set that keeps one receiver per stream index.
 */
#include "transport/media/ChannelFrameReceiver.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/RecordSealer.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/framing/SealedRecord.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace ov::channel_frame_receiver_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::displayReader;

// Builds a whole plaintext message: the header prefix followed by `length` body bytes that count
// upwards and wrap after 255. The message is longer than `length` by the prefix, so a cut at 500
// bytes includes the header.
Bytes frameMessage(std::uint64_t sequence, std::uint32_t length) {
    wire::FrameHeader header;
    header.content = wire::FrameContent{wire::SpeedTestPayload{1, length}};
    header.flags = wire::FrameFlags{0x18};
    header.sequence = sequence;
    Bytes bytes(header.messagePrefixByteCount());
    header.writeMessagePrefix(bytes);
    for (std::uint32_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return bytes;
}

/// Records what the receiver tells it, in order; declines frames whose sequence is odd when asked.
class RecordingOutput final : public FrameReceiverOutput, public FrameBodySink {
public:
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        calls.push_back("begin " + std::to_string(header.sequence));
        // A null sink declines the frame. Otherwise the output is its own sink, so the bodies of
        // the accepted frames run together in `body`, and the output must outlive the receiver's
        // use of it.
        return (declineOdd && header.sequence % 2 == 1) ? nullptr : unownedSink(this);
    }
    void write(const wire::FrameBodyChunk& chunk) override { body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end()); }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) override {
        // Both kinds of end are recorded in the same list as the beginnings and the closure, so a
        // missing, doubled or misplaced end shows up in a single comparison.
        calls.push_back((end == FrameEnd::complete ? "finish " : "abandon ") + std::to_string(header.sequence));
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
    }
    std::vector<std::string> calls;
    Bytes body;
    bool declineOdd = false;
};

class ChannelFrameReceiverTest : public testing::FakeChannelTest {
protected:
    // The receiver is made but not attached, since whether it reads before `attach` is itself
    // under test. There is no sealing here, so the tests can feed plaintext messages.
    ChannelFrameReceiverTest() {
        receiver = ChannelFrameReceiver::make(
            channel,
            displayReader(wire::ChannelKind::video(15)),
            nullptr, 15, 262'144, log);
    }
    std::shared_ptr<ChannelFrameReceiver> receiver;
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
};

TEST_F(ChannelFrameReceiverTest, readsOnlyOnceAttachedAndHandsOnFramesBeforeTheEndInTheSameChunk) {
    EXPECT_FALSE(channel->hasPendingReceive());
    receiver->attach(output);
    ASSERT_TRUE(channel->hasPendingReceive());
    const Bytes first = frameMessage(2, 3000);
    // Cuts the first frame inside its body, so the receiver has to carry its state over to the
    // next chunk.
    channel->deliverBytes(std::span(first).first(500));
    run();
    Bytes rest(first.begin() + 500, first.end());
    const Bytes second = frameMessage(4, 10);
    rest.insert(rest.end(), second.begin(), second.end());
    // One chunk holds the rest of frame 2, the whole of frame 4 and the end of the stream. Both
    // frames must be finished before the closure is told, or the last frame of a stream would be
    // lost.
    channel->deliverBytes(rest, true);
    run();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"begin 2", "finish 2", "begin 4", "finish 4", "close endedByPeer"}));
    // 3'000 bytes of the first body and 10 of the second; header bytes do not reach the sink.
    EXPECT_EQ(output->body.size(), 3010U);
    EXPECT_EQ(channel->cancels, 1);
}

TEST_F(ChannelFrameReceiverTest, closingMidFrameAbandonsItOnceWithTheFirstCause) {
    receiver->attach(output);
    const Bytes frame = frameMessage(2, 3000);
    channel->deliverBytes(std::span(frame).first(1000));
    run();
    receiver->close(ConnectionClosureCause::linkLost());
    // A second close with another cause must not abandon the frame again, replace `linkLost` or
    // add a log line.
    receiver->close();
    run();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"begin 2", "abandon 2", "close linkLost"}));
    EXPECT_EQ(log->messages(LogCategory::transport), std::vector<std::string>{"Video stream 15 closed: linkLost"});

    // An output attached after the announcement hears of the end at once and is kept nowhere, so
    // an output that holds its receiver is freed with it.
    auto late = std::make_shared<RecordingOutput>();
    receiver->attach(late);
    run();
    EXPECT_EQ(late->calls, std::vector<std::string>{"close linkLost"});
    // One reference, the test's own: the receiver kept none after telling the closure.
    EXPECT_EQ(late.use_count(), 1);
}

/// Lends each frame a sink of its own that nothing but the receiver keeps, as a pipeline does
/// that stops mid-frame and lets go of its assembler.
class OnlyLendingOutput final : public FrameReceiverOutput {
public:
    struct Sink final : FrameBodySink {
        void write(const wire::FrameBodyChunk& chunk) override { bytes += chunk.bytes.size(); }
        std::size_t bytes = 0;
    };
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override {
        auto sink = std::make_shared<Sink>();
        // Only a weak reference is kept here, so the sink lives exactly as long as the receiver
        // holds it, and the test can watch it expire.
        lent.push_back(sink);
        return sink;
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader&, FrameEnd end) override {
        if (end == FrameEnd::complete) {
            // Locks the sink from within the end callback. A sink already let go would give 0, so
            // the 3'000 expected below shows both that it was still alive and that it had received
            // the whole body.
            finishedWith.push_back(lent.back().lock() ? lent.back().lock()->bytes : 0);
        }
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override {}
    std::vector<std::weak_ptr<Sink>> lent;
    std::vector<std::size_t> finishedWith;
};

TEST_F(ChannelFrameReceiverTest, theSinkLentForAFrameIsKeptUntilItsEndIsToldOrTheStreamClosesMidFrame) {
    auto lending = std::make_shared<OnlyLendingOutput>();
    receiver->attach(lending);
    const Bytes first = frameMessage(2, 3000);
    channel->deliverBytes(std::span(first).first(1000));
    run();
    ASSERT_EQ(lending->lent.size(), 1U);
    EXPECT_FALSE(lending->lent[0].expired()) << "the rest of the body goes into it";
    channel->deliverBytes(std::span(first).subspan(1000));
    run();
    EXPECT_EQ(lending->finishedWith, std::vector<std::size_t>{3000});
    // The receiver lets go once the end is told and does not wait for the next frame to replace
    // the sink.
    EXPECT_TRUE(lending->lent[0].expired());

    const Bytes second = frameMessage(4, 3000);
    channel->deliverBytes(std::span(second).first(1000));
    run();
    ASSERT_EQ(lending->lent.size(), 2U);
    EXPECT_FALSE(lending->lent[1].expired());
    // Closing in the middle of the body has to let go of the sink too, although this frame will
    // never be complete.
    receiver->close(ConnectionClosureCause::linkLost());
    run();
    EXPECT_TRUE(lending->lent[1].expired());
}

TEST_F(ChannelFrameReceiverTest, aDeclinedFrameIsDroppedQuietlyAndMalformedBytesCloseTheStream) {
    output->declineOdd = true;
    receiver->attach(output);
    Bytes stream = frameMessage(1, 100);
    const Bytes kept = frameMessage(2, 5);
    stream.insert(stream.end(), kept.begin(), kept.end());
    channel->deliverBytes(stream);
    run();
    // Frame 1 is announced but gets no end, because its sink was declined. Its 100 bytes still
    // have to be consumed, or frame 2 would not be found at the right place.
    EXPECT_EQ(output->calls, (std::vector<std::string>{"begin 1", "begin 2", "finish 2"}));
    EXPECT_EQ(output->body.size(), 5U);

    // The limit is lowered on a live receiver and holds for the next header: a declared length of
    // 100 exceeds 50, which closes the stream.
    receiver->limitFrameLength(50);
    const Bytes tooLong = frameMessage(4, 100);
    channel->deliverBytes(tooLong);
    run();
    ASSERT_FALSE(output->calls.empty());
    EXPECT_TRUE(output->calls.back().starts_with("close protocolViolation")) << output->calls.back();
    // No further read is posted after the violation, since the position of the next header can no
    // longer be relied on.
    EXPECT_FALSE(channel->hasPendingReceive());
}

/// A raw NV12 frame of `width`x`height` with rows of exactly the picture's width: luma, then chroma.
Bytes rawFrameMessage(std::uint64_t sequence, std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    wire::FrameHeader header;
    header.sequence = sequence;
    header.flags = wire::FrameFlags::standsAlone();
    header.captureGeneration = 1;
    header.content.value = wire::RawPicture::make(wire::WirePixelLayout::nv12VideoRange, width, height, std::nullopt, width, width, {});
    Bytes bytes(header.messagePrefixByteCount());
    header.writeMessagePrefix(bytes);
    const std::size_t body = static_cast<std::size_t>(header.payloadLength());
    for (std::size_t i = 0; i < body; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 7 + seed));
    }
    return bytes;
}

/// Lends memory for each body section as a surface does, with guard bytes past each plane that no
/// read may reach, and keeps each finished frame's sections with how many bytes arrived in place.
class LendingOutput final : public FrameReceiverOutput, public FrameBodySink {
public:
    static constexpr std::size_t guard = 64;
    static constexpr std::uint8_t guardByte = 0xEE;

    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        // This output serves raw pictures only: the content is dereferenced at once, so a stream
        // with any other kind of frame must not be given to it.
        const auto& raw = *header.content.as<wire::RawPicture>();
        planeLengths = {static_cast<std::size_t>(raw.primaryPlaneLength()), static_cast<std::size_t>(raw.secondaryPlaneLength())};
        for (int section = 0; section < 2; ++section) {
            // Each plane is filled anew for every frame, guard included. For a 16x6 picture the
            // buffers are 96 + 64 and 48 + 64 bytes, and a stray byte from an earlier frame cannot
            // hide a later fault.
            planes[section].assign(planeLengths[section] + guard, guardByte);
        }
        received = {0, 0};
        inPlace = 0;
        return unownedSink(this);
    }
    // Lends only the place directly after what has been received in that section. Any other offset
    // gets an empty destination, which leaves the bytes to arrive through `write`.
    FrameBodyDestination destinationFor(int section, std::size_t offset, std::size_t length) override {
        if (section > 1 || offset != received[section]) {
            return {};
        }
        // Lends up to the end of the guard: only the length asked for keeps a read inside the plane.
        auto& plane = planes[section];
        return {std::span(plane).subspan(offset, std::min(length, plane.size() - offset)), keepAlive};
    }
    void write(const wire::FrameBodyChunk& chunk) override {
        auto& plane = planes[chunk.section];
        // Equal addresses mean the bytes were received or opened directly in the plane, so they
        // are counted and not copied. Bytes from elsewhere are copied to their offset.
        if (chunk.bytes.data() == plane.data() + chunk.offset) {
            inPlace += chunk.bytes.size();
        } else {
            std::copy(chunk.bytes.begin(), chunk.bytes.end(), plane.begin() + static_cast<std::ptrdiff_t>(chunk.offset));
        }
        // Moves the mark that `destinationFor` compares with. It has to advance for copied bytes
        // too, or nothing after them would be lent.
        received[chunk.section] = chunk.offset + chunk.bytes.size();
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) override {
        if (end == FrameEnd::complete) {
            // The planes are copied, because the next frame's beginning overwrites them.
            finished.push_back({header.sequence, planes, inPlace});
        }
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override {}

    struct Finished {
        std::uint64_t sequence;
        std::array<Bytes, 2> planes;
        std::size_t inPlace;
    };
    std::vector<Finished> finished;
    // Lengths without the guard, for the latest frame. The tests read them after several frames,
    // which works because the frames of one stream have the same size.
    std::array<std::size_t, 2> planeLengths{};
    // Handed out with every lent span. Its use count tells whether a span is still held: 1 means
    // that only this output has it.
    std::shared_ptr<const void> keepAlive = std::make_shared<int>(0);

private:
    std::array<Bytes, 2> planes;
    std::array<std::size_t, 2> received{};
    std::size_t inPlace = 0;
};

/// A sealed video stream 3 whose bodies a `LendingOutput` takes, over a fake channel run by `io`.
/// Each one is a fresh connection: records a receiver has opened would be replays to it.
struct SealedLending {
    // Declared first because the members below are initialized in this order: the channel takes
    // the executor of `io`, and the receiver takes the channel.
    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    std::shared_ptr<ChannelFrameReceiver> receiver =
        ChannelFrameReceiver::make(channel, displayReader(wire::ChannelKind::video(3)),
                                   std::make_shared<SealedChannel>(testing::keysOf(1, 2)), 3, 262'144,
                                   std::make_shared<RecordingLogSink>());
    std::shared_ptr<LendingOutput> lending = std::make_shared<LendingOutput>();

    SealedLending() { receiver->attach(lending); }
};

TEST_F(ChannelFrameReceiverTest, aBodyWhosePlaceTheSinkLendsIsReceivedThereAcrossManyReadsAndNeverPastItsSection) {
    auto lending = std::make_shared<LendingOutput>();
    receiver->attach(lending);
    constexpr std::uint32_t width = 16;
    constexpr std::uint32_t height = 6;
    const Bytes first = rawFrameMessage(2, width, height, 1);
    const Bytes second = rawFrameMessage(4, width, height, 90);
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    const std::size_t prefix = first.size() - width * height * 3 / 2;

    // Tiny pieces split headers as well as planes, 33 bytes may bring a header's end along with
    // body bytes, and the last size lets each read have all it asks for. One receiver goes through
    // all three rounds, which plaintext frames allow.
    for (const std::size_t piece : {std::size_t{5}, std::size_t{33}, stream.size()}) {
        SCOPED_TRACE(piece);
        lending->finished.clear();
        // Each read gives at most what was asked for, as a channel does, and at most `piece` bytes.
        std::size_t at = 0;
        while (at < stream.size() && channel->hasPendingReceive()) {
            const std::size_t n = std::min({piece, stream.size() - at, channel->pendingReceiveLength()});
            channel->deliverBytes(std::span(stream).subspan(at, n));
            at += n;
            run();
        }
        ASSERT_EQ(at, stream.size());
        ASSERT_EQ(lending->finished.size(), 2U);
        for (std::size_t frame = 0; frame < 2; ++frame) {
            const auto& message = frame == 0 ? first : second;
            const auto& done = lending->finished[frame];
            EXPECT_EQ(done.sequence, frame == 0 ? 2U : 4U);
            // Walks through the message beside the planes: it starts after the prefix for the luma
            // and moves on by 96 bytes to the chroma.
            std::size_t from = prefix;
            for (int section = 0; section < 2; ++section) {
                const auto& plane = done.planes[section];
                const std::size_t length = lending->planeLengths[section];
                EXPECT_TRUE(std::equal(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(length), message.begin() + static_cast<std::ptrdiff_t>(from)))
                    << "frame " << frame << " section " << section;
                EXPECT_TRUE(std::all_of(plane.begin() + static_cast<std::ptrdiff_t>(length), plane.end(),
                                        [](std::uint8_t byte) { return byte == LendingOutput::guardByte; }))
                    << "a read went past section " << section << " of frame " << frame;
                from += length;
            }
            // The bytes that came with the header went through the read buffer; all others in place.
            const std::size_t body = width * height * 3 / 2;
            const std::size_t withHeader = piece >= stream.size() ? body : (piece > prefix ? piece - prefix : 0);
            // A lower bound, with one piece of slack. For pieces of 5 bytes and a prefix at least
            // that long it is 144 - 0 - 5 = 139 bytes in place. Unlimited reads are left out,
            // since there a body may come in whole along with its header.
            if (piece < stream.size()) {
                EXPECT_GE(done.inPlace, body - withHeader - piece) << "frame " << frame;
            }
        }
    }
    EXPECT_EQ(lending->keepAlive.use_count(), 1) << "the lent memory is still held after its reads";
}

TEST(ChannelFrameReceiverSealedTest, aRecordThatBeginsInsideABodyIsOpenedStraightIntoTheLentPlanesEvenAcrossThem) {
    constexpr std::uint32_t width = 16;
    constexpr std::uint32_t height = 6;
    constexpr std::size_t body = width * height * 3 / 2;
    const Bytes first = rawFrameMessage(2, width, height, 1);
    const Bytes second = rawFrameMessage(4, width, height, 90);
    Bytes plaintext = first;
    plaintext.insert(plaintext.end(), second.begin(), second.end());
    const std::size_t prefix = first.size() - body;

    // Records of one length cut across the whole stream, chosen so that one begins in the luma and
    // runs on past the chroma into the next header; others begin in a header or in the chroma.
    const std::size_t luma = width * height;
    std::size_t recordLength = 40;
    // `start` is the first record boundary after the prefix. If the prefix were 40 bytes, a length
    // of 92 would give a record from 92 to 184, which just meets the body's end and is rejected;
    // 93 gives 93 to 186, which runs into the next header.
    auto runsPastTheFirstBody = [&](std::size_t length) {
        const std::size_t start = (prefix / length + 1) * length;
        return start < prefix + luma && start + length > prefix + body;
    };
    while (!runsPastTheFirstBody(recordLength)) {
        ++recordLength;
    }
    // Keeps the search honest: a record as long as a body would no longer show several records
    // cutting through one frame.
    ASSERT_LT(recordLength, body);
    // Seals as the peer does: the sending key of the mirrored pair matches what the receiver,
    // built with `keysOf(1, 2)`, opens with.
    RecordSealer sealer(testing::keysOf(2, 1).sending, KeyUpdateLimits::standard());
    Bytes stream;
    // Body bytes of each frame that should be opened in place. A record counts only if it begins
    // inside the body, from its start to its own end or the body's, whichever comes first. With a
    // 40-byte prefix and records of 93, the one at 93 adds 184 - 93 = 91 to the first frame.
    std::array<std::size_t, 2> expectedInPlace{};
    for (std::size_t at = 0; at < plaintext.size(); at += recordLength) {
        const auto record = sealer.seal(std::span(plaintext).subspan(at, std::min(recordLength, plaintext.size() - at)));
        stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
        for (std::size_t frame = 0; frame < 2; ++frame) {
            const std::size_t from = frame * first.size() + prefix;
            if (at >= from && at < from + body) {
                expectedInPlace[frame] += std::min(at + recordLength, from + body) - at;
            }
        }
    }
    // Without a record that begins in the first body, the exact comparison below would hold even
    // if nothing were ever opened in place.
    ASSERT_GT(expectedInPlace[0], 0U);

    for (const std::size_t piece : {std::size_t{5}, std::size_t{33}, stream.size()}) {
        SCOPED_TRACE(piece);
        // A fresh connection each time: the same records again would be replays.
        SealedLending sealed;
        auto& io = sealed.io;
        auto& channel = sealed.channel;
        auto& lending = sealed.lending;
        std::size_t at = 0;
        while (at < stream.size() && channel->hasPendingReceive()) {
            const std::size_t n = std::min({piece, stream.size() - at, channel->pendingReceiveLength()});
            channel->deliverBytes(std::span(stream).subspan(at, n));
            at += n;
            io.run();
            // `run` leaves the context stopped once it is out of work, and without the restart the
            // next `run` would return at once with its handlers still waiting.
            io.restart();
        }
        ASSERT_EQ(at, stream.size());
        ASSERT_EQ(lending->finished.size(), 2U);
        for (std::size_t frame = 0; frame < 2; ++frame) {
            const auto& message = frame == 0 ? first : second;
            const auto& done = lending->finished[frame];
            std::size_t from = prefix;
            for (int section = 0; section < 2; ++section) {
                const auto& plane = done.planes[section];
                const std::size_t length = lending->planeLengths[section];
                EXPECT_TRUE(std::equal(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(length),
                                       message.begin() + static_cast<std::ptrdiff_t>(from)))
                    << "frame " << frame << " section " << section;
                EXPECT_TRUE(std::all_of(plane.begin() + static_cast<std::ptrdiff_t>(length), plane.end(),
                                        [](std::uint8_t byte) { return byte == LendingOutput::guardByte; }))
                    << "an opening went past section " << section << " of frame " << frame;
                from += length;
            }
            // An exact count for every piece size: what is opened in place depends on where the
            // records begin, not on how the channel splits them.
            EXPECT_EQ(done.inPlace, expectedInPlace[frame]) << "frame " << frame;
        }
        EXPECT_EQ(lending->keepAlive.use_count(), 1) << "the lent memory is still held after its records";
    }
}

TEST_F(ChannelFrameReceiverTest, onceTheSinkHasLentABodyEachLaterHeaderIsReadAloneSoTheWholeBodyArrivesInPlace) {
    auto lending = std::make_shared<LendingOutput>();
    receiver->attach(lending);
    constexpr std::uint32_t width = 16;
    constexpr std::uint32_t height = 6;
    constexpr std::size_t body = width * height * 3 / 2;
    std::vector<Bytes> messages;
    Bytes stream;
    for (const std::uint64_t sequence : {2U, 4U, 6U}) {
        messages.push_back(rawFrameMessage(sequence, width, height, static_cast<std::uint8_t>(sequence * 11)));
        stream.insert(stream.end(), messages.back().begin(), messages.back().end());
    }
    const std::size_t prefix = messages[0].size() - body;
    // The first frame trickles in, so that its body is lent once its header is whole; then all
    // the rest is waiting, and each read gets everything it asks for.
    std::size_t at = 0;
    while (at < stream.size() && channel->hasPendingReceive()) {
        // While the first message is under way, reads stay at 33 bytes or less. Beyond it only the
        // length the receiver asked for limits them, so a header read that asked for too much
        // would really take in body bytes.
        const std::size_t limit = at < messages[0].size() ? 33 : stream.size();
        const std::size_t n = std::min({limit, stream.size() - at, channel->pendingReceiveLength()});
        channel->deliverBytes(std::span(stream).subspan(at, n));
        at += n;
        run();
    }
    ASSERT_EQ(at, stream.size());
    ASSERT_EQ(lending->finished.size(), messages.size());
    // The contrast that gives the later frames their meaning: before any body has been lent, the
    // header read still asks for more than the header.
    EXPECT_LT(lending->finished[0].inPlace, body) << "the read that completed the first header brought body bytes";
    for (std::size_t frame = 0; frame < messages.size(); ++frame) {
        const auto& done = lending->finished[frame];
        std::size_t from = prefix;
        for (int section = 0; section < 2; ++section) {
            const std::size_t length = lending->planeLengths[section];
            EXPECT_TRUE(std::equal(done.planes[section].begin(), done.planes[section].begin() + static_cast<std::ptrdiff_t>(length),
                                   messages[frame].begin() + static_cast<std::ptrdiff_t>(from)))
                << "frame " << frame << " section " << section;
            from += length;
        }
        if (frame > 0) {
            // Equality means that no byte of the body was copied, so the read for this header
            // ended exactly where the body begins.
            EXPECT_EQ(done.inPlace, body) << "frame " << frame << " had body bytes read with its header";
        }
    }
}

TEST(ChannelFrameReceiverSealedTest, readsStopAtTheEndOfTheRecordUnderWayAndBetweenRecordsWaitForWhatTheBodyStillOwes) {
    constexpr std::uint32_t width = 64;
    constexpr std::uint32_t height = 32;
    constexpr std::size_t luma = width * height;
    constexpr std::size_t body = luma * 3 / 2;
    const Bytes first = rawFrameMessage(2, width, height, 1);
    const Bytes second = rawFrameMessage(4, width, height, 90);
    Bytes plaintext = first;
    plaintext.insert(plaintext.end(), second.begin(), second.end());
    const std::size_t prefix = first.size() - body;

    // Where each record lies on the wire, and where its plaintext begins.
    struct Record {
        std::size_t start;
        std::size_t end;
        std::size_t plaintextAt;
    };
    constexpr std::size_t recordLength = 500;
    RecordSealer sealer(testing::keysOf(2, 1).sending, KeyUpdateLimits::standard());
    Bytes stream;
    std::vector<Record> records;
    for (std::size_t at = 0; at < plaintext.size(); at += recordLength) {
        const auto record = sealer.seal(std::span(plaintext).subspan(at, std::min(recordLength, plaintext.size() - at)));
        // Has to come before the insertion, because `stream.size()` is the record's start only
        // until its bytes are added.
        records.push_back({stream.size(), stream.size() + record.bytes.size(), at});
        stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
    }
    // The bytes of the body section under way from plaintext offset `at` on; 0 outside a body.
    const auto sectionRest = [&](std::size_t at) -> std::size_t {
        const std::size_t within = at % first.size();
        if (within < prefix) {
            return 0;
        }
        return within < prefix + luma ? prefix + luma - within : prefix + body - within;
    };

    SealedLending sealed;
    auto& io = sealed.io;
    auto& channel = sealed.channel;
    auto& lending = sealed.lending;
    std::size_t at = 0;
    std::size_t checkedInside = 0;
    std::size_t checkedBetween = 0;
    while (at < stream.size() && channel->hasPendingReceive()) {
        // The records are in wire order, so the first one that ends after `at` is the one under
        // way, or the next one when `at` lies on a boundary.
        const auto record = std::find_if(records.begin(), records.end(), [&](const Record& r) { return at < r.end; });
        ASSERT_NE(record, records.end());
        // Past its header the record's length is known, so the read must ask for exactly the rest
        // of it. Asking for more would draw in the next record, whose plaintext could then not be
        // opened straight into its place.
        if (at > record->start + wire::SealedRecord::headerLength) {
            EXPECT_EQ(channel->pendingReceiveLength(), record->end - at) << "a read inside the record at " << record->start;
            ++checkedInside;
        } else if (at == record->start && sectionRest(record->plaintextAt) > 0) {
            // No record is under way here, so the receiver can only state what the section still
            // needs. The amount is counted in plaintext, without the overhead of the records to
            // come.
            EXPECT_EQ(channel->pendingReceiveOwed(), sectionRest(record->plaintextAt))
                << "between records inside a body, at plaintext " << record->plaintextAt;
            ++checkedBetween;
        }
        // Reads of at most 7 bytes, and never more than was asked for.
        const std::size_t n = std::min({std::size_t{7}, stream.size() - at, channel->pendingReceiveLength()});
        channel->deliverBytes(std::span(stream).subspan(at, n));
        at += n;
        io.run();
        io.restart();
    }
    ASSERT_EQ(at, stream.size());
    ASSERT_EQ(lending->finished.size(), 2U);
    // Both counters must have moved, or the expectations inside the loop could have been skipped
    // without anyone noticing.
    EXPECT_GT(checkedInside, 0U);
    EXPECT_GT(checkedBetween, 0U);
}

TEST(FrameReceiverSetTest, aNewerReceiverForAnIndexSupersedesTheOlderAndNothingIsAdoptedAfterCloseAll) {
    asio::io_context io;
    auto log = std::make_shared<RecordingLogSink>();
    // The receivers share one log but each has a channel of its own, so closing one does not touch
    // the others.
    auto make = [&](std::uint8_t index) {
        auto channel = std::make_shared<FakeByteChannel>(io.get_executor());
        return ChannelFrameReceiver::make(
            channel,
            displayReader(wire::ChannelKind::video(index)),
            nullptr, index, 262'144, log);
    };
    FrameReceiverSet set;
    auto first = make(0);
    auto second = make(0);
    auto other = make(1);
    EXPECT_TRUE(set.adopt(first));
    EXPECT_TRUE(set.adopt(other));
    EXPECT_TRUE(set.adopt(second));
    // Adopting another receiver for index 0 closes the one before it. The receiver for index 1 is
    // not affected.
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    // The stream yields three receivers: the superseded one had already been put into it and is
    // not taken back.
    EXPECT_EQ(testing::drain(set.stream(), io).size(), 3U);

    set.closeAll(ConnectionClosureCause::endedByPeer());
    EXPECT_TRUE(second->isClosed());
    EXPECT_TRUE(other->isClosed());
    auto late = make(2);
    EXPECT_FALSE(set.adopt(late));
    // A refused receiver is left open, so closing it remains up to whoever offered it.
    EXPECT_FALSE(late->isClosed());
    EXPECT_TRUE(set.stream().isClosed());
    // The superseded receiver closes with a cause of its own, which keeps a replacement apart from
    // a session's end in the log.
    EXPECT_TRUE(log->contains("Video stream 0 closed: closedByThisDisplay(superseded)"));
}

} // namespace
} // namespace ov::channel_frame_receiver_test
