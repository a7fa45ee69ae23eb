#include "transport/media/ChannelFrameReceiver.h"

#include "core/logging/testing/RecordingLogSink.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

namespace ov::channel_frame_receiver_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::displayReader;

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
    FrameBodySink* frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        calls.push_back("begin " + std::to_string(header.sequence));
        return (declineOdd && header.sequence % 2 == 1) ? nullptr : this;
    }
    void write(const wire::FrameBodyChunk& chunk) override { body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end()); }
    void frameReceiverDidFinish(FrameReceiver&, const wire::FrameHeader& header) override {
        calls.push_back("finish " + std::to_string(header.sequence));
    }
    void frameReceiverDidAbandon(FrameReceiver&, const wire::FrameHeader& header) override {
        calls.push_back("abandon " + std::to_string(header.sequence));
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
    channel->deliverBytes(std::span(first).first(500));
    run();
    Bytes rest(first.begin() + 500, first.end());
    const Bytes second = frameMessage(4, 10);
    rest.insert(rest.end(), second.begin(), second.end());
    channel->deliverBytes(rest, true);
    run();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"begin 2", "finish 2", "begin 4", "finish 4", "close endedByPeer"}));
    EXPECT_EQ(output->body.size(), 3010U);
    EXPECT_EQ(channel->cancels, 1);
}

TEST_F(ChannelFrameReceiverTest, closingMidFrameAbandonsItOnceWithTheFirstCause) {
    receiver->attach(output);
    const Bytes frame = frameMessage(2, 3000);
    channel->deliverBytes(std::span(frame).first(1000));
    run();
    receiver->close(ConnectionClosureCause::linkLost());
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
    EXPECT_EQ(late.use_count(), 1);
}

TEST_F(ChannelFrameReceiverTest, aDeclinedFrameIsDroppedQuietlyAndMalformedBytesCloseTheStream) {
    output->declineOdd = true;
    receiver->attach(output);
    Bytes stream = frameMessage(1, 100);
    const Bytes kept = frameMessage(2, 5);
    stream.insert(stream.end(), kept.begin(), kept.end());
    channel->deliverBytes(stream);
    run();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"begin 1", "begin 2", "finish 2"}));
    EXPECT_EQ(output->body.size(), 5U);

    receiver->limitFrameLength(50);
    const Bytes tooLong = frameMessage(4, 100);
    channel->deliverBytes(tooLong);
    run();
    ASSERT_FALSE(output->calls.empty());
    EXPECT_TRUE(output->calls.back().starts_with("close protocolViolation")) << output->calls.back();
    EXPECT_FALSE(channel->hasPendingReceive());
}

TEST(FrameReceiverSetTest, aNewerReceiverForAnIndexSupersedesTheOlderAndNothingIsAdoptedAfterCloseAll) {
    asio::io_context io;
    auto log = std::make_shared<RecordingLogSink>();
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
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    EXPECT_EQ(testing::drain(set.stream(), io).size(), 3U);

    set.closeAll(ConnectionClosureCause::endedByPeer());
    EXPECT_TRUE(second->isClosed());
    EXPECT_TRUE(other->isClosed());
    auto late = make(2);
    EXPECT_FALSE(set.adopt(late));
    EXPECT_FALSE(late->isClosed());
    EXPECT_TRUE(set.stream().isClosed());
    EXPECT_TRUE(log->contains("Video stream 0 closed: closedByThisDisplay(superseded)"));
}

} // namespace
} // namespace ov::channel_frame_receiver_test
