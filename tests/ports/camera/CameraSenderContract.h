/*
 * Checks how a camera sender treats frames, leases, completions and closure, for whichever
 * implementation a harness supplies. The fixture attaches a recording output to the harness's
 * sender, and the tests then send counted frames and read what the output received. A lease must
 * be released by the time send returns, while completions and closures wait for runReady on the
 * harness's executor. A file that includes this header instantiates the suite with its own harness
 * type.
 */
#pragma once

// The promises of every `CameraSender`, as a typed test suite. A harness builds one open camera
// connection whose writing the test drives:
//
//   struct Harness {
//       StepExecutor steps;                      // runs the delivery queue
//       std::shared_ptr<CameraSender> sender();
//       void finishSending();                    // the connection writes the frame in flight
//       void endByPeer();
//   };

#include "ports/camera/CameraSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace ov::testing {

/// A valid H.264 camera frame whose lease counts its releases.
struct CountedCameraFrame {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    // Shared with the lease's callback, so the count can still be read after the lease has let go.
    std::shared_ptr<std::atomic<int>> releases = std::make_shared<std::atomic<int>>(0);
    OutboundFrame frame;

    // accessUnitLength goes into the header and leasedBytes sizes the buffer. They agree by
    // default at 100 each; giving 100 and 99 builds a frame whose header promises one byte more
    // than is there.
    explicit CountedCameraFrame(std::uint64_t sequence, std::uint32_t accessUnitLength = 100,
                                std::size_t leasedBytes = 100)
        : bytes(std::make_shared<std::vector<std::uint8_t>>(leasedBytes, 0x42)) {
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::h264;
        picture.width = 1280;
        picture.height = 720;
        picture.accessUnitLength = accessUnitLength;
        frame.header.content.value = picture;
        frame.header.sequence = sequence;
        // The callback holds its own copies of both pointers, so the counter and the buffer live
        // at least as long as the callback does.
        frame.lease = std::make_shared<FrameLease>(nullptr, FrameLease::Bytes{}, FrameLease::Bytes(*bytes),
                                                   [releases = releases, keep = bytes] { ++*releases; });
    }
};

// Keeps completions and closures in the order each kind arrives. They go to separate lists, so the
// order between a completion and a closure is not recorded.
class RecordingCameraOutput final : public CameraSenderOutput {
public:
    std::vector<FrameSendCompletion> completions;
    std::vector<ConnectionClosureCause> closures;
    void cameraSenderDidComplete(CameraSender&, const FrameSendCompletion& completion) override {
        completions.push_back(completion);
    }
    void cameraSenderDidClose(CameraSender&, const ConnectionClosureCause& cause) override { closures.push_back(cause); }
};

template <class Harness>
class CameraSenderContract : public ::testing::Test {
protected:
    Harness harness;
    std::shared_ptr<RecordingCameraOutput> output = std::make_shared<RecordingCameraOutput>();

    // The tests call sender() again for each step, so a harness has to return the same sender
    // every time, or the output would be attached to another one.
    void SetUp() override { harness.sender()->attach(output, harness.steps.executor()); }

    static std::optional<FrameSendFailure> failureOf(const FrameSendCompletion& completion) {
        return completion.outcome.failure();
    }
};

TYPED_TEST_SUITE_P(CameraSenderContract);

TYPED_TEST_P(CameraSenderContract, OneFrameInFlightAndEveryLeaseReleasedBeforeSendReturns) {
    ASSERT_EQ(this->harness.sender()->maximumFramesInFlight(), 1);
    CountedCameraFrame first(1);
    CountedCameraFrame second(2);
    // The release is checked before the write is finished, so a sender may not lean on the lease
    // while the frame is in flight.
    this->harness.sender()->send(first.frame);
    EXPECT_EQ(*first.releases, 1);
    this->harness.sender()->send(second.frame);
    EXPECT_EQ(*second.releases, 1) << "a refused frame's lease is released at once too";
    EXPECT_TRUE(this->output->completions.empty()) << "completions come on the delivery queue, never inline";

    this->harness.steps.runReady();
    ASSERT_EQ(this->output->completions.size(), 1U);
    // Sequence 2 is reported before sequence 1: the refusal is ready at once, while the first
    // frame completes only when its write is finished.
    EXPECT_EQ(this->output->completions[0].sequence, FrameSequenceNumber(2));
    EXPECT_EQ(this->failureOf(this->output->completions[0]), FrameSendFailure::limitExceeded);

    // Both steps are needed: the first ends the write, and the second runs the delivery queue that
    // carries the completion to the output.
    this->harness.finishSending();
    this->harness.steps.runReady();
    ASSERT_EQ(this->output->completions.size(), 2U);
    EXPECT_EQ(this->output->completions[1].sequence, FrameSequenceNumber(1));
    EXPECT_EQ(this->failureOf(this->output->completions[1]), std::nullopt);

    CountedCameraFrame third(3);
    this->harness.sender()->send(third.frame);
    this->harness.finishSending();
    this->harness.steps.runReady();
    ASSERT_EQ(this->output->completions.size(), 3U);
    EXPECT_EQ(this->failureOf(this->output->completions[2]), std::nullopt) << "the completed frame freed its place";
}

TYPED_TEST_P(CameraSenderContract, MalformedFramesCompleteMalformed) {
    struct Case {
        const char* name;
        CountedCameraFrame frame;
    };
    // Each case breaks one rule. The first declares 100 bytes and leases 99; the third declares 0
    // and leases 0, so its lengths agree and only the missing access unit is wrong. The second is
    // valid until its codec is changed below.
    Case cases[] = {
        {"sections shorter than the header says", CountedCameraFrame(1, 100, 99)},
        {"not H.264", CountedCameraFrame(2)},
        {"no access unit", CountedCameraFrame(3, 0, 0)},
    };
    std::get<wire::CompressedPicture>(cases[1].frame.frame.header.content.value).codec = wire::WireCodec::hevc;
    // The three go out with no finishSending between them. A malformed frame must not take the
    // single place in flight, or the next one would complete as limitExceeded instead.
    for (auto& c : cases) {
        this->harness.sender()->send(c.frame.frame);
        EXPECT_EQ(*c.frame.releases, 1) << c.name;
    }
    this->harness.steps.runReady();
    ASSERT_EQ(this->output->completions.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(this->failureOf(this->output->completions[i]), FrameSendFailure::malformed) << cases[i].name;
    }
}

TYPED_TEST_P(CameraSenderContract, AfterTheEndFramesCompleteConnectionClosedAndTheEndIsToldOnce) {
    // The peer's end comes first and its cause is the one kept; the close after it must not add a
    // second closure.
    this->harness.endByPeer();
    this->harness.sender()->close();
    CountedCameraFrame late(9);
    this->harness.sender()->send(late.frame);
    EXPECT_EQ(*late.releases, 1);
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->closures, (std::vector<ConnectionClosureCause>{ConnectionClosureCause::endedByPeer()}));
    // A frame sent after the end still gets its completion, so a caller that counts frames out and
    // back stays balanced.
    ASSERT_EQ(this->output->completions.size(), 1U);
    EXPECT_EQ(this->failureOf(this->output->completions[0]), FrameSendFailure::connectionClosed);
}

TYPED_TEST_P(CameraSenderContract, CloseReportsSessionEndedOnTheDeliveryQueue) {
    this->harness.sender()->close();
    // Read before the queue runs: close must not call the output from inside the caller.
    EXPECT_TRUE(this->output->closures.empty());
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->closures, (std::vector<ConnectionClosureCause>{
                                          ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)}));
}

// googletest needs each TYPED_TEST_P of the suite named here, so a new test has to be added to
// this list as well.
REGISTER_TYPED_TEST_SUITE_P(CameraSenderContract, OneFrameInFlightAndEveryLeaseReleasedBeforeSendReturns,
                            MalformedFramesCompleteMalformed, AfterTheEndFramesCompleteConnectionClosedAndTheEndIsToldOnce,
                            CloseReportsSessionEndedOnTheDeliveryQueue);

} // namespace ov::testing
