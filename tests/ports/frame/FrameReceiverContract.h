/*
 * Tests a receiver through a harness by recording its callbacks as strings and comparing their
 * order. A test sends frames or closes the stream, runs the step executor so that queued
 * deliveries happen, then reads the output's calls, body and closure. Leaving out runReady would
 * compare a record that may still be incomplete. A concrete receiver joins by instantiating the
 * suite with its harness type.
 */
#pragma once

// The promises of every `FrameReceiver`, as a typed test suite. A harness builds one open stream
// and plays the computer's side:
//
//   struct Harness {
//       StepExecutor steps;                       // runs the delivery queue
//       std::shared_ptr<FrameReceiver> receiver();
//       void sendFrame(std::uint64_t sequence, std::vector<std::uint8_t> body);  // one whole frame
//       void startFrame(std::uint64_t sequence, std::vector<std::uint8_t> first); // body begun only
//       void endByPeer();                         // the computer closes the stream in order
//   };

#include "ports/frame/FramePath.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::testing {

/// Writes down every callback, and keeps the bytes of frames it takes a sink for.
class RecordingFrameOutput final : public FrameReceiverOutput, public FrameBodySink {
public:
    std::vector<std::string> calls;
    std::vector<std::uint8_t> body;
    bool takesFrames = true;
    std::optional<ConnectionClosureCause> closure;

    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        calls.push_back("begin " + std::to_string(header.sequence));
        // The output is its own sink. Null means skip: the tests expect no end callback and no
        // bytes for that frame.
        return takesFrames ? unownedSink(this) : nullptr;
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) override {
        // An end other than complete is recorded as abandon, whatever its value.
        calls.push_back((end == FrameEnd::complete ? "finish " : "abandon ") + std::to_string(header.sequence));
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) override {
        calls.push_back("close");
        closure = cause;
    }
    // Chunks are appended and body is not cleared between frames, so bytes of successive frames
    // run together.
    void write(const wire::FrameBodyChunk& chunk) override { body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end()); }
};

template <class Harness>
class FrameReceiverContract : public ::testing::Test {
protected:
    Harness harness;
    std::shared_ptr<RecordingFrameOutput> output = std::make_shared<RecordingFrameOutput>();
};

TYPED_TEST_SUITE_P(FrameReceiverContract);

TYPED_TEST_P(FrameReceiverContract, NothingIsDeliveredBeforeAttach) {
    this->harness.sendFrame(1, {1, 2, 3});
    // Running the queue with no output attached gives the receiver a chance to lose the frame; it
    // has to keep it until attach.
    this->harness.steps.runReady();
    this->harness.receiver()->attach(this->output);
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->calls, (std::vector<std::string>{"begin 1", "finish 1"}));
    EXPECT_EQ(this->output->body, (std::vector<std::uint8_t>{1, 2, 3}));
}

TYPED_TEST_P(FrameReceiverContract, AFrameWithoutSinkIsSkippedAndTheNextIsRead) {
    this->harness.receiver()->attach(this->output);
    this->output->takesFrames = false;
    this->harness.sendFrame(1, {9, 9});
    // takesFrames is read when the frame begins, so frame 1 must be delivered before the flag is
    // turned back on.
    this->harness.steps.runReady();
    this->output->takesFrames = true;
    this->harness.sendFrame(2, {4, 5});
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->calls, (std::vector<std::string>{"begin 1", "begin 2", "finish 2"}));
    EXPECT_EQ(this->output->body, (std::vector<std::uint8_t>{4, 5}));
}

TYPED_TEST_P(FrameReceiverContract, ClosingMidFrameAbandonsThenCloses) {
    this->harness.receiver()->attach(this->output);
    this->harness.startFrame(7, {1});
    this->harness.steps.runReady();
    this->harness.receiver()->close();
    // The second close must change nothing: one close call is expected.
    this->harness.receiver()->close();
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->calls, (std::vector<std::string>{"begin 7", "abandon 7", "close"}));
    EXPECT_EQ(this->output->closure, ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

TYPED_TEST_P(FrameReceiverContract, AttachAfterTheEndReportsTheEndAtOnce) {
    // The stream ends with no output listening, so the receiver has to remember the cause for a
    // later attach.
    this->harness.endByPeer();
    this->harness.steps.runReady();
    this->harness.receiver()->attach(this->output);
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->calls, (std::vector<std::string>{"close"}));
    EXPECT_EQ(this->output->closure, ConnectionClosureCause::endedByPeer());
}

TYPED_TEST_P(FrameReceiverContract, TheOutputIsHeldWeaklyAndOneReleasedHearsNothingMore) {
    // The output stays readable after its owner let it go: only its owning handle is released.
    RecordingFrameOutput heard;
    auto owner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of the int but points at heard, so the handle can
    // expire while heard, on the stack, stays readable.
    std::shared_ptr<RecordingFrameOutput> handle(owner, &heard);
    this->harness.receiver()->attach(handle);
    this->harness.sendFrame(1, {1});
    this->harness.steps.runReady();
    handle.reset();
    // With handle gone, owner is the one strong reference left; a count of 2 would mean the
    // receiver kept the output alive.
    EXPECT_EQ(owner.use_count(), 1) << "the receiver holds its output";

    owner.reset();
    this->harness.sendFrame(2, {2});
    this->harness.receiver()->close();
    this->harness.steps.runReady();
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"begin 1", "finish 1"}));
}

// A test added above must be named here too, or GoogleTest reports it as unregistered.
REGISTER_TYPED_TEST_SUITE_P(FrameReceiverContract, NothingIsDeliveredBeforeAttach,
                            AFrameWithoutSinkIsSkippedAndTheNextIsRead, ClosingMidFrameAbandonsThenCloses,
                            AttachAfterTheEndReportsTheEndAtOnce, TheOutputIsHeldWeaklyAndOneReleasedHearsNothingMore);

} // namespace ov::testing
