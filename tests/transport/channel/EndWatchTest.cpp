/*
 * Runs an EndWatch on a fake camera connection and checks when it reports an end, and with which
 * cause. Delivered bytes pass the optional record opener and the reader for the camera channel;
 * unknown kinds are logged and passed over, while refused bytes, a cut record, the end of the
 * stream or a failed state call back with a closure cause. The fixture gathers those causes in one
 * list, which a test clears before it starts a second watch.
 */
#include "transport/channel/EndWatch.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

namespace ov::end_watch_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::displayReader;

// Length and kind go lowest byte first, and the length counts the body only: envelope(1, 2) is 02
// 00 00 00 01 00 and two zero bytes.
Bytes envelope(std::uint16_t kind, std::uint32_t length) {
    Bytes bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8U),
                static_cast<std::uint8_t>(length >> 16U), static_cast<std::uint8_t>(length >> 24U),
                static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8U)};
    bytes.resize(6 + length, 0);
    return bytes;
}

class EndWatchTest : public testing::FakeChannelTest {
protected:
    void start(std::shared_ptr<SealedChannel> sealing = nullptr) {
        // Watches the fake that `channel` holds at this moment, so a replacement must be set
        // before the call.
        watch = EndWatch::make(channel, displayReader(wire::ChannelKind::camera()),
                               std::move(sealing), "camera", log);
        watch->start([this](const ConnectionClosureCause& cause) { ends.push_back(cause); });
    }

    std::shared_ptr<EndWatch> watch;
    std::vector<ConnectionClosureCause> ends;
};

TEST_F(EndWatchTest, waitsWithOneSmallReceiveAndEndsWithTheConnection) {
    start();
    EXPECT_TRUE(channel->hasPendingReceive());
    EXPECT_EQ(channel->pendingReceiveLength(), 4096U);
    EXPECT_TRUE(ends.empty());
    channel->deliverEnd();
    EXPECT_EQ(ends, std::vector{ConnectionClosureCause::endedByPeer()});
    EXPECT_FALSE(channel->hasPendingReceive());
}

TEST_F(EndWatchTest, unknownKindsAreLoggedOncePerKindUpToSixteenAndTheWatchGoesOn) {
    start();
    Bytes batch;
    // Seventeen kinds, each sent twice, make 34 messages but 16 log lines: a repeat is not logged
    // again, and the seventeenth kind, 61016, is past the bound.
    for (std::uint16_t i = 0; i < 17; ++i) {
        const auto message = envelope(static_cast<std::uint16_t>(61'000 + i), 2);
        batch.insert(batch.end(), message.begin(), message.end());
        batch.insert(batch.end(), message.begin(), message.end());
    }
    channel->deliverBytes(batch);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(channel->hasPendingReceive());
    const auto lines = log->messages(LogCategory::transport);
    ASSERT_EQ(lines.size(), 16U);
    EXPECT_EQ(lines.front(), "The camera connection skipped a message of unknown kind 61000");
}

TEST_F(EndWatchTest, refusedBytesAndCutRecordsEndAsViolations) {
    TrafficKeys keys;
    keys.sending.fill(1);
    keys.receiving.fill(2);
    // Swapped, so that the computer sends with the key the display receives with.
    TrafficKeys peerKeys{keys.receiving, keys.sending};
    SealedChannel computer(peerKeys);
    FakeByteChannel computerSide(io.get_executor());
    computer.writeCut(envelope(61'000, 1), computerSide, [](std::optional<ChannelFailure>) {});
    const Bytes record = computerSide.sentBytes();

    start(std::make_shared<SealedChannel>(keys));
    // The record stays three bytes short, so the end that follows falls inside it and is reported
    // as truncation, not as endedByPeer.
    channel->deliverBytes(std::span(record).first(record.size() - 3));
    channel->deliverEnd();
    EXPECT_EQ(ends, std::vector{ConnectionClosureCause::protocolViolation(wire::WireError::truncated(20, 0))});

    ends.clear();
    channel = std::make_shared<FakeByteChannel>(io.get_executor());
    start();
    channel->deliverBytes(envelope(1, 2)); // a control kind has no place on the camera connection
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<ConnectionClosureCause::ProtocolViolation>(ends[0].value));
}

TEST_F(EndWatchTest, aFailedStateEndsTheWatch) {
    start();
    // Ready must not count as an end: the list below holds one cause, that of the failure.
    channel->reportState({ChannelState::Ready{}});
    channel->reportState({ChannelState::Failed{{ChannelFailure::Cause::other, "gone"}}});
    EXPECT_EQ(ends, std::vector{ConnectionClosureCause::linkLost()});
}

} // namespace
} // namespace ov::end_watch_test
