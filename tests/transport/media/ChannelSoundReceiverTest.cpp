#include "transport/media/ChannelSoundReceiver.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/media/SoundWireImage.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::channel_sound_receiver_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;
using testing::displayReader;

wire::SoundPacketHeader pcmHeader(std::uint32_t sequence, std::uint32_t frames) {
    wire::SoundPacketHeader header;
    header.sequence = sequence;
    header.frameCount = frames;
    return header;
}

Bytes samplesFor(const wire::SoundPacketHeader& header, std::uint8_t seed) {
    Bytes samples(header.sampleLength().value_or(0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(seed + i);
    }
    return samples;
}

Bytes soundMessage(const wire::SoundPacketHeader& header, const Bytes& samples) {
    Bytes message;
    const bool written = SoundWireImage::withMessage(OutboundSoundPacket{header, samples}, [&](std::span<const std::uint8_t> bytes) {
        message.assign(bytes.begin(), bytes.end());
    });
    EXPECT_TRUE(written);
    return message;
}

Bytes envelope(std::uint16_t kind, std::uint32_t length) {
    return Bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
                 static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8)};
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// Records what the receiver hands over, copying the samples as a playout pipeline would.
class RecordingOutput final : public SoundReceiverOutput {
public:
    void soundReceiverDidReceive(SoundReceiver&, const wire::SoundPacket& packet) override {
        calls.push_back("packet " + std::to_string(packet.header.sequence));
        headers.push_back(packet.header);
        samples.emplace_back(packet.samples.begin(), packet.samples.end());
    }
    void soundReceiverDidClose(SoundReceiver&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
        causes.push_back(cause);
    }
    std::vector<std::string> calls;
    std::vector<wire::SoundPacketHeader> headers;
    std::vector<Bytes> samples;
    std::vector<ConnectionClosureCause> causes;
};

class ChannelSoundReceiverTest : public testing::FakeChannelTest {
protected:
    std::shared_ptr<ChannelSoundReceiver> make(std::shared_ptr<SealedChannel> sealing = nullptr,
                                               wire::ChannelKind kind = wire::ChannelKind::sound()) {
        return ChannelSoundReceiver::make(
            channel, displayReader(kind),
            std::move(sealing), 65'536, log);
    }
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
};

TEST_F(ChannelSoundReceiverTest, packetsSplitAnywhereArriveWholeAndInOrderAndThoseBeforeTheEndComeFirst) {
    auto receiver = make();
    receiver->attach(output);
    ASSERT_TRUE(channel->hasPendingReceive());
    EXPECT_EQ(channel->pendingReceiveLength(), 65'536U);

    const auto first = pcmHeader(1, 480);
    const auto firstSamples = samplesFor(first, 3);
    auto silent = pcmHeader(2, 480);
    silent.flags = wire::SoundPacketFlags::silence();
    const auto third = pcmHeader(3, 2);
    const auto thirdSamples = samplesFor(third, 9);
    const Bytes stream = joined({soundMessage(first, firstSamples), soundMessage(silent, {}), soundMessage(third, thirdSamples)});

    // The first chunk ends inside the first packet's samples; the last chunk carries the end.
    channel->deliverBytes(std::span(stream).first(700));
    run();
    channel->deliverBytes(std::span(stream).subspan(700), true);
    run();

    EXPECT_EQ(output->calls, (std::vector<std::string>{"packet 1", "packet 2", "packet 3", "close endedByPeer"}));
    ASSERT_EQ(output->headers.size(), 3U);
    EXPECT_EQ(output->headers[0], first);
    EXPECT_EQ(output->headers[1], silent);
    EXPECT_EQ(output->samples, (std::vector<Bytes>{firstSamples, {}, thirdSamples}));
    EXPECT_EQ(channel->cancels, 1);
    EXPECT_EQ(log->messages(LogCategory::transport), std::vector<std::string>{"The sound connection closed: endedByPeer"});
}

TEST_F(ChannelSoundReceiverTest, withoutAnOutputNothingIsReadAndALaterOutputHearsOfTheEndAtOnce) {
    auto receiver = make();
    EXPECT_FALSE(channel->hasPendingReceive());
    receiver->close();
    receiver->close(ConnectionClosureCause::linkLost()); // only the first close counts
    run();
    EXPECT_EQ(channel->receivesAsked, 0U);
    EXPECT_EQ(channel->cancels, 1);

    receiver->attach(output);
    EXPECT_TRUE(output->calls.empty()); // told asynchronously, on the channel's queue
    run();
    EXPECT_EQ(output->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
    EXPECT_EQ(channel->receivesAsked, 0U);
    EXPECT_EQ(output.use_count(), 1) << "an output told of the end is kept nowhere";
}

// Closed by its session, the end's line says what happened: the session's own end, or why a
// session that goes on does not play the connection; the output hears the same cause either way.
TEST_F(ChannelSoundReceiverTest, theClosingLineSaysWhetherTheSessionEndedOrWhyTheSoundIsNotPlayed) {
    const std::vector<std::pair<std::function<void(ChannelSoundReceiver&)>, std::string>> cases{
        {[](ChannelSoundReceiver& receiver) { receiver.close(); },
         "The sound connection closed: closedByThisDisplay(sessionEnded)"},
        {[](ChannelSoundReceiver& receiver) { receiver.refuse("this machine plays no sound"); },
         "The sound connection closed: this display does not play it (this machine plays no sound)"},
    };
    for (const auto& [closing, line] : cases) {
        log->clear();
        auto receiver = make();
        auto heard = std::make_shared<RecordingOutput>();
        receiver->attach(heard);
        closing(*receiver);
        run();
        EXPECT_EQ(log->messages(LogCategory::transport), std::vector<std::string>{line});
        EXPECT_EQ(heard->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
    }
}

TEST_F(ChannelSoundReceiverTest, anOutputAttachedBeforeThePendingAnnouncementIsToldOnce) {
    auto receiver = make();
    receiver->attach(std::make_shared<RecordingOutput>());
    receiver->close(ConnectionClosureCause::linkLost());
    receiver->attach(output); // replaces the first before the announcement runs
    run();
    EXPECT_EQ(output->calls, std::vector<std::string>{"close linkLost"});
}

TEST_F(ChannelSoundReceiverTest, unknownKindsAreSkippedAndLoggedOncePerKind) {
    auto receiver = make();
    receiver->attach(output);
    const auto packet = pcmHeader(5, 1);
    const Bytes stream = joined({envelope(999, 3), Bytes{1, 2, 3}, envelope(999, 0), envelope(998, 1), Bytes{7},
                                 soundMessage(packet, samplesFor(packet, 0))});
    channel->deliverBytes(stream);
    run();
    EXPECT_EQ(output->calls, std::vector<std::string>{"packet 5"});
    EXPECT_EQ(log->messages(LogCategory::transport),
              (std::vector<std::string>{"The sound connection skipped a message of unknown kind 999",
                                        "The sound connection skipped a message of unknown kind 998"}));
    EXPECT_TRUE(channel->hasPendingReceive());
}

struct EndCase {
    const char* name;
    std::function<void(FakeByteChannel&)> end;
    ConnectionClosureCause expected;
};

TEST_F(ChannelSoundReceiverTest, everyWayTheConnectionEndsClosesItWithItsCauseAfterTheGoodPackets) {
    const ChannelFailure reset{ChannelFailure::Cause::endedByPeer, "reset"};
    const ChannelFailure other{ChannelFailure::Cause::other, "unreachable"};
    const auto good = soundMessage(pcmHeader(1, 4), samplesFor(pcmHeader(1, 4), 0));
    const std::vector<EndCase> cases{
        {"a packet over the sound body limit",
         [](FakeByteChannel& c) { c.deliverBytes(envelope(257, 16'641)); },
         ConnectionClosureCause::protocolViolation(wire::WireError::messageTooLarge(257, 16'641, 16'640))},
        {"a microphone packet on the sound connection",
         [](FakeByteChannel& c) { c.deliverBytes(envelope(258, 60)); },
         ConnectionClosureCause::protocolViolation(wire::WireError::unexpectedMessage(258))},
        {"a failed channel", [&](FakeByteChannel& c) { c.reportState({ChannelState::Failed{other}}); },
         ConnectionClosureCause::linkLost()},
        {"a waiting channel on a path denied the local network",
         [&](FakeByteChannel& c) {
             c.denies = true;
             c.reportState({ChannelState::Waiting{other}});
         },
         ConnectionClosureCause::localNetworkDenied()},
        {"a final receive with the peer's reset", [&](FakeByteChannel& c) { c.deliverEnd(reset); },
         ConnectionClosureCause::endedByPeer()},
        {"a final receive with another failure", [&](FakeByteChannel& c) { c.deliverEnd(other); },
         ConnectionClosureCause::linkLost()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        output = std::make_shared<RecordingOutput>();
        auto receiver = make();
        receiver->attach(output);
        channel->deliverBytes(good);
        run();
        entry.end(*channel);
        run();
        ASSERT_EQ(output->causes.size(), 1U);
        EXPECT_EQ(output->causes.front(), entry.expected) << output->causes.front().description();
        EXPECT_EQ(output->calls.front(), "packet 1");
        EXPECT_FALSE(channel->hasPendingReceive());
        EXPECT_EQ(channel->cancels, 1);
    }
}

TEST_F(ChannelSoundReceiverTest, aSealedConnectionOpensItsRecordsAndACutRecordIsAViolation) {
    auto display = std::make_shared<SealedChannel>(keysOf(1, 2));
    SealedChannel computer(keysOf(2, 1));
    auto receiver = make(display);
    receiver->attach(output);

    const auto header = pcmHeader(8, 64);
    const auto samples = samplesFor(header, 1);
    const auto message = soundMessage(header, samples);
    const Bytes record = computer.sealer().withLock([&](RecordSealer& s) { return s.seal(message).bytes; });
    const Bytes next = computer.sealer().withLock([&](RecordSealer& s) { return s.seal(message).bytes; });
    channel->deliverBytes(joined({record, Bytes(next.begin(), next.begin() + 30)}));
    run();
    channel->deliverEnd();
    run();
    EXPECT_EQ(output->samples, std::vector<Bytes>{samples});
    ASSERT_EQ(output->causes.size(), 1U);
    EXPECT_EQ(output->causes.front(), ConnectionClosureCause::protocolViolation(wire::WireError::truncated(20, 0)));
}

TEST_F(ChannelSoundReceiverTest, aReceiverOfTheMicrophoneChannelNamesItselfSoInItsLines) {
    auto receiver = make(nullptr, wire::ChannelKind::microphone());
    receiver->close(ConnectionClosureCause::endedByPeer());
    EXPECT_EQ(log->messages(LogCategory::transport), std::vector<std::string>{"The microphone connection closed: endedByPeer"});
}

TEST(SoundWireImageTest, writesThePrefixBeforeTheSamplesOnTheStackOrTheHeapAndRefusesWhatDoesNotFit) {
    // 58 and 1,022 bytes fit the stack buffer; 1,026 and 16,438 do not.
    for (const std::uint32_t frames : {1U, 242U, 243U, 4'096U}) {
        const auto header = pcmHeader(frames, frames);
        const auto samples = samplesFor(header, 5);
        const auto message = soundMessage(header, samples);
        ASSERT_EQ(message.size(), 54 + samples.size());
        const auto prefix = header.messagePrefix(wire::MessageKind::soundPacket, samples.size());
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), message.begin()));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), message.begin() + 54));
    }
    const auto header = pcmHeader(1, 4);
    const Bytes short_(15);
    bool called = false;
    EXPECT_FALSE(SoundWireImage::withMessage(OutboundSoundPacket{header, short_}, [&](std::span<const std::uint8_t>) { called = true; }));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace ov::channel_sound_receiver_test
