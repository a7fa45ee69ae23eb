#include "transport/media/ChannelMicrophoneSender.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ov::channel_microphone_sender_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;
using testing::displayReader;

wire::SoundPacketHeader pcmHeader(std::uint32_t sequence, std::uint32_t frames = 120, std::uint8_t channels = 1) {
    wire::SoundPacketHeader header;
    header.sequence = sequence;
    header.frameCount = frames;
    header.channels = channels;
    return header;
}

Bytes samplesFor(const wire::SoundPacketHeader& header) {
    Bytes samples(header.sampleLength().value_or(0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(header.sequence + i);
    }
    return samples;
}

/// The header of a sent message, read back as the computer reads it; checks the envelope too.
wire::SoundPacketHeader sentHeader(const Bytes& message) {
    EXPECT_GE(message.size(), 54U);
    const std::uint32_t length = message[0] | (message[1] << 8) | (message[2] << 16) | (std::uint32_t{message[3]} << 24);
    EXPECT_EQ(length, message.size() - 6);
    EXPECT_EQ(message[4] | (message[5] << 8), 258);
    return wire::SoundPacketHeader::decode(std::span(message).subspan(6)).header;
}

class RecordingOutput final : public MicrophoneSenderOutput {
public:
    void microphoneSenderDidClose(MicrophoneSender&, const ConnectionClosureCause& cause) override { causes.push_back(cause); }
    std::vector<ConnectionClosureCause> causes;
};

class ChannelMicrophoneSenderTest : public testing::FakeChannelTest {
protected:
    std::shared_ptr<ChannelMicrophoneSender> make(std::shared_ptr<SealedChannel> sealing = nullptr) {
        return ChannelMicrophoneSender::make(
            channel,
            displayReader(wire::ChannelKind::microphone()),
            std::move(sealing), 4, 16, log);
    }
    MicrophoneSendOutcome send(ChannelMicrophoneSender& sender, const wire::SoundPacketHeader& header) {
        const Bytes samples = samplesFor(header);
        return sender.send(OutboundSoundPacket{header, samples});
    }
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
};

TEST_F(ChannelMicrophoneSenderTest, aSlowComputerLosesTheOldestPacketsAndHearsOfTheGapThenGetsTheRestInOrder) {
    auto sender = make();
    EXPECT_EQ(sender->maximumPacketsWaiting(), 16);
    for (std::uint32_t sequence = 1; sequence <= 16; ++sequence) {
        EXPECT_EQ(send(*sender, pcmHeader(sequence)), MicrophoneSendOutcome::queued) << sequence;
    }
    EXPECT_EQ(send(*sender, pcmHeader(17)), MicrophoneSendOutcome::droppedOldest);
    run();
    EXPECT_TRUE(channel->sends().empty()); // nothing is written before the start

    sender->start();
    EXPECT_TRUE(channel->hasPendingReceive()); // the end watch
    EXPECT_EQ(channel->pendingReceiveLength(), 4'096U);
    run();
    ASSERT_EQ(channel->sends().size(), 4U); // at most four in flight
    std::vector<std::uint32_t> sequences;
    std::vector<bool> gaps;
    while (sequences.size() < 16) {
        const auto sends = channel->sends();
        for (std::size_t index = sequences.size(); index < sends.size(); ++index) {
            const auto header = sentHeader(sends[index]);
            sequences.push_back(header.sequence);
            gaps.push_back(header.flags.contains(wire::SoundPacketFlags::discontinuity()));
            EXPECT_EQ(Bytes(sends[index].begin() + 54, sends[index].end()), samplesFor(pcmHeader(header.sequence)));
        }
        channel->settleSends();
        run();
        if (channel->sends().size() == sequences.size()) {
            break;
        }
    }
    std::vector<std::uint32_t> expected(16);
    std::iota(expected.begin(), expected.end(), 2U);
    EXPECT_EQ(sequences, expected);
    std::vector<bool> expectedGaps(16, false);
    expectedGaps[0] = true; // only the packet right after the dropped one
    EXPECT_EQ(gaps, expectedGaps);
}

TEST_F(ChannelMicrophoneSenderTest, packetsWhoseHeaderAndSamplesDisagreeAreRefusedAndLoggedOnce) {
    auto sender = make();
    sender->start();
    auto opus = pcmHeader(3, 960, 2);
    opus.format = wire::WireSampleFormat::opus;
    auto noChannels = pcmHeader(4);
    noChannels.channels = 0;
    auto silent = pcmHeader(5);
    silent.flags = wire::SoundPacketFlags::silence();
    const Bytes oneShort(pcmHeader(1).sampleLength().value() - 1);
    const Bytes opusPayload(100, 7);
    const Bytes none;
    const std::vector<std::pair<OutboundSoundPacket, MicrophoneSendOutcome>> cases{
        {{pcmHeader(1), oneShort}, MicrophoneSendOutcome::malformed},
        {{opus, opusPayload}, MicrophoneSendOutcome::malformed}, // its length is not stated by its header
        {{noChannels, none}, MicrophoneSendOutcome::malformed},
        {{silent, opusPayload}, MicrophoneSendOutcome::malformed},
        {{silent, none}, MicrophoneSendOutcome::queued},
    };
    for (const auto& [packet, expected] : cases) {
        EXPECT_EQ(sender->send(packet), expected) << packet.header.sequence;
    }
    EXPECT_EQ(log->messages(LogCategory::transport),
              std::vector<std::string>{"The microphone connection refused packet 1: its header or its samples are not valid"});
    EXPECT_EQ(log->entries().front().level, LogLevel::error);
    run();
    ASSERT_EQ(channel->sends().size(), 1U);
    EXPECT_EQ(channel->sends().front().size(), 54U);
}

TEST_F(ChannelMicrophoneSenderTest, closingDropsWhatWaitsAnnouncesOnceAndRefusesLaterPackets) {
    auto sender = make();
    sender->attach(output);
    EXPECT_EQ(send(*sender, pcmHeader(1)), MicrophoneSendOutcome::queued);
    sender->close();
    sender->close(ConnectionClosureCause::linkLost());
    EXPECT_EQ(send(*sender, pcmHeader(2)), MicrophoneSendOutcome::connectionClosed);
    EXPECT_EQ(sender->send(OutboundSoundPacket{pcmHeader(3), {}}), MicrophoneSendOutcome::connectionClosed);
    sender->start();
    run();
    EXPECT_TRUE(channel->sends().empty());
    EXPECT_EQ(channel->cancels, 1);
    EXPECT_EQ(output->causes, std::vector{ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)});
    EXPECT_EQ(log->messages(LogCategory::transport),
              std::vector<std::string>{"The microphone connection ended: closedByThisDisplay(sessionEnded)"});

    auto late = std::make_shared<RecordingOutput>();
    sender->attach(late);
    EXPECT_TRUE(late->causes.empty());
    run();
    EXPECT_EQ(late->causes, output->causes);
}

struct EndCase {
    const char* name;
    std::function<void(FakeByteChannel&)> end;
    ConnectionClosureCause expected;
};

TEST_F(ChannelMicrophoneSenderTest, theComputerGoingAwayOrAFailedWriteClosesTheSenderWithItsCause) {
    const std::vector<EndCase> cases{
        {"the computer ends the connection", [](FakeByteChannel& c) { c.deliverEnd(); }, ConnectionClosureCause::endedByPeer()},
        {"the computer sends a packet of its own",
         [](FakeByteChannel& c) { c.deliverBytes(Bytes{60, 0, 0, 0, 2, 1}); },
         ConnectionClosureCause::protocolViolation(wire::WireError::unexpectedMessage(258))},
        {"a write fails", [](FakeByteChannel& c) { c.settleSends(ChannelFailure{ChannelFailure::Cause::other, "gone"}); },
         ConnectionClosureCause::linkLost()},
        {"a write meets the computer's reset",
         [](FakeByteChannel& c) { c.settleSends(ChannelFailure{ChannelFailure::Cause::endedByPeer, "reset"}); },
         ConnectionClosureCause::endedByPeer()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        output = std::make_shared<RecordingOutput>();
        auto sender = make();
        sender->attach(output);
        sender->start();
        EXPECT_EQ(send(*sender, pcmHeader(1)), MicrophoneSendOutcome::queued);
        run();
        ASSERT_EQ(channel->sends().size(), 1U);
        entry.end(*channel);
        run();
        EXPECT_EQ(output->causes, std::vector{entry.expected});
        EXPECT_EQ(send(*sender, pcmHeader(2)), MicrophoneSendOutcome::connectionClosed);
    }
}

TEST_F(ChannelMicrophoneSenderTest, aSealedSenderWritesEachPacketAsOneRecord) {
    auto display = std::make_shared<SealedChannel>(keysOf(1, 2));
    SealedChannel computer(keysOf(2, 1));
    auto sender = make(display);
    sender->start();
    const auto header = pcmHeader(9, 256, 2);
    EXPECT_EQ(send(*sender, header), MicrophoneSendOutcome::queued);
    EXPECT_EQ(send(*sender, pcmHeader(10)), MicrophoneSendOutcome::queued);
    run();
    const auto sends = channel->sends();
    ASSERT_EQ(sends.size(), 2U);
    EXPECT_EQ(sends[0].size(), 20 + 54 + samplesFor(header).size());
    std::vector<Bytes> opened;
    computer.opener().withLock([&](RecordOpener& opener) {
        opener.open(channel->sentBytes(), [&](std::span<const std::uint8_t> p) { opened.emplace_back(p.begin(), p.end()); });
    });
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(sentHeader(opened[0]), header);
    EXPECT_EQ(Bytes(opened[0].begin() + 54, opened[0].end()), samplesFor(header));
    EXPECT_EQ(sentHeader(opened[1]).sequence, 10U);
}

} // namespace
} // namespace ov::channel_microphone_sender_test
