/*
 * Checks what a sender answers to each packet, what it later writes, and how it tells its output
 * that the connection has ended. Each test gets a new harness: send() hands packets to its sender,
 * written() lets the waiting ones out, and a closure is expected to reach the recording output
 * once the test runs the step executor. A source file that includes this header supplies the
 * harness type and instantiates the suite.
 */
#pragma once

// The promises of every `MicrophoneSender`, as a typed test suite. A harness builds one open
// microphone connection whose writing has not started:
//
//   struct Harness {
//       StepExecutor steps;                        // runs the delivery queue
//       std::shared_ptr<MicrophoneSender> sender();
//       std::vector<wire::SoundPacketHeader> written();  // lets the connection write all that waits
//       void endByPeer();
//   };

#include "ports/sound/MicrophonePorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::testing {

/// A 5 ms mono PCM packet: 240 frames, 480 bytes.
inline wire::SoundPacketHeader microphoneHeader(std::uint32_t sequence) {
    wire::SoundPacketHeader header;
    header.channels = 1;
    header.sampleRate = 48'000;
    header.frameCount = 240;
    header.sequence = sequence;
    return header;
}

class RecordingMicrophoneOutput final : public MicrophoneSenderOutput {
public:
    std::vector<ConnectionClosureCause> closures;
    // Keeps the causes in a list, so that a second report shows as a second element instead of
    // overwriting the first.
    void microphoneSenderDidClose(MicrophoneSender&, const ConnectionClosureCause& cause) override { closures.push_back(cause); }
};

template <class Harness>
class MicrophoneSenderContract : public ::testing::Test {
protected:
    Harness harness;
    // Sized to match microphoneHeader(): 240 frames x 1 channel x 2 bytes = 480. With another
    // length, send() would be refused as malformed.
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(480, 0x11);

    MicrophoneSendOutcome send(std::uint32_t sequence) {
        return harness.sender()->send(OutboundSoundPacket{microphoneHeader(sequence), samples});
    }
};

TYPED_TEST_SUITE_P(MicrophoneSenderContract);

TYPED_TEST_P(MicrophoneSenderContract, TheSeventeenthWaitingPacketDropsTheOldest) {
    ASSERT_EQ(this->harness.sender()->maximumPacketsWaiting(), 16);
    struct Step {
        std::uint32_t sequence;
        MicrophoneSendOutcome outcome;
    };
    std::vector<Step> steps;
    for (std::uint32_t sequence = 1; sequence <= 16; ++sequence) {
        steps.push_back({sequence, MicrophoneSendOutcome::queued});
    }
    // Sixteen packets wait by now, so 17 pushes out 1 and 18 pushes out 2. Packets 3 to 18 are
    // left, which is why sequence i + 3 is expected below.
    steps.push_back({17, MicrophoneSendOutcome::droppedOldest});
    steps.push_back({18, MicrophoneSendOutcome::droppedOldest});
    for (const auto& step : steps) {
        EXPECT_EQ(this->send(step.sequence), step.outcome) << "packet " << step.sequence;
    }
    const auto written = this->harness.written();
    ASSERT_EQ(written.size(), 16U);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].sequence, i + 3);
        const bool marked = written[i].flags.contains(wire::SoundPacketFlags::discontinuity());
        // The gap lies just before packet 3, so that packet alone carries the mark; 4 to 18 follow
        // it without a break.
        EXPECT_EQ(marked, i == 0) << "packet " << written[i].sequence;
    }
}

TYPED_TEST_P(MicrophoneSenderContract, MalformedPacketsAreRefusedAndNotQueued) {
    const std::vector<std::uint8_t> short479(479, 0);
    EXPECT_EQ(this->harness.sender()->send(OutboundSoundPacket{microphoneHeader(1), short479}),
              MicrophoneSendOutcome::malformed);
    auto badRate = microphoneHeader(2);
    // The samples fit this header, so the rate alone must get the packet refused.
    badRate.sampleRate = 7'999;
    EXPECT_EQ(this->harness.sender()->send(OutboundSoundPacket{badRate, this->samples}), MicrophoneSendOutcome::malformed);
    // A good packet after two refused ones: only this one may come out, which shows that a refusal
    // takes no place in the queue.
    EXPECT_EQ(this->send(3), MicrophoneSendOutcome::queued);
    const auto written = this->harness.written();
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].sequence, 3U);
}

TYPED_TEST_P(MicrophoneSenderContract, AfterTheEndNothingIsQueuedAndTheEndIsToldOnce) {
    auto output = std::make_shared<RecordingMicrophoneOutput>();
    this->harness.sender()->attach(output);
    this->harness.endByPeer();
    // The peer has already ended the connection, so this close must neither add a second report
    // nor change the cause.
    this->harness.sender()->close();
    this->harness.steps.runReady();
    EXPECT_EQ(this->send(1), MicrophoneSendOutcome::connectionClosed);
    EXPECT_EQ(output->closures, (std::vector<ConnectionClosureCause>{ConnectionClosureCause::endedByPeer()}));
}

TYPED_TEST_P(MicrophoneSenderContract, CloseReportsSessionEnded) {
    auto output = std::make_shared<RecordingMicrophoneOutput>();
    this->harness.sender()->attach(output);
    this->harness.sender()->close();
    EXPECT_TRUE(output->closures.empty()) << "reported inline, not on the delivery queue";
    this->harness.steps.runReady();
    EXPECT_EQ(output->closures, (std::vector<ConnectionClosureCause>{
                                    ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)}));
}

// Each test above must be named here; gtest stops the program if a name is missing or has no test.
REGISTER_TYPED_TEST_SUITE_P(MicrophoneSenderContract, TheSeventeenthWaitingPacketDropsTheOldest,
                            MalformedPacketsAreRefusedAndNotQueued, AfterTheEndNothingIsQueuedAndTheEndIsToldOnce,
                            CloseReportsSessionEnded);

} // namespace ov::testing
