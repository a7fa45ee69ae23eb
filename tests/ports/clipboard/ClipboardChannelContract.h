/*
 * Checks what a clipboard channel promises about sending, receiving and ending, for whichever
 * implementation a harness supplies. The fixture attaches a recording output, and the tests then
 * act as the local side through the channel and as the peer through the harness. Callbacks are
 * expected once runReady steps the channel's queue. The tests compare three things: what reached
 * the connection, how often processed ran, and which messages and closures the output was given.
 */
#pragma once

// The promises of every `ClipboardChannel`, as a typed test suite. A harness builds one open
// clipboard connection and plays the peer's side:
//
//   struct Harness {
//       StepExecutor steps;                 // runs the channel's queue
//       std::shared_ptr<ClipboardChannel> channel();
//       std::size_t sentCount();            // messages and chunks that reached the connection
//       void deliverSharingState(bool isSharing);
//       void endByPeer();
//       void resetOnNextWrite();            // the peer resets the connection during the next write
//   };

#include "ports/clipboard/ClipboardChannel.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::testing {

class RecordingClipboardOutput final : public ClipboardChannelOutput {
public:
    std::vector<wire::ClipboardMessage> messages;
    std::vector<ConnectionClosureCause> closures;
    // Messages and closures go to separate lists, which cannot show which came first, so this flag
    // records it.
    bool messageAfterEnd = false;

    void clipboardChannelDidReceiveMessage(ClipboardChannel&, const wire::DecodedClipboardMessage& message) override {
        // Once true it stays true, so a message in the wrong place is not hidden by later ones.
        messageAfterEnd = messageAfterEnd || !closures.empty();
        messages.push_back(message.message);
    }
    void clipboardChannelDidReceiveData(ClipboardChannel&, const wire::ClipboardData&) override {}
    void clipboardChannelDidClose(ClipboardChannel&, const ConnectionClosureCause& cause) override {
        closures.push_back(cause);
    }
};

template <class Harness>
class ClipboardChannelContract : public ::testing::Test {
protected:
    Harness harness;
    std::shared_ptr<RecordingClipboardOutput> output = std::make_shared<RecordingClipboardOutput>();
    const std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(32, 0x5A);

    // The tests call channel() again later, so a harness has to return the same channel every time
    // for this output to see what happens.
    void SetUp() override { harness.channel()->attach(output); }

    static wire::ClipboardMessage sharing(bool isSharing) { return {wire::ClipboardState{isSharing}}; }
};

TYPED_TEST_SUITE_P(ClipboardChannelContract);

TYPED_TEST_P(ClipboardChannelContract, AClosedChannelSendsNothingAndNeverRunsProcessed) {
    auto channel = this->harness.channel();
    channel->close();
    int processed = 0;
    channel->send(this->sharing(true));
    // After a close the callback is dropped, not run with a failure, so a sender must not count on
    // processed to release something once the channel is closed.
    channel->sendData(this->chunk, [&processed] { ++processed; });
    this->harness.steps.runReady();
    EXPECT_EQ(this->harness.sentCount(), 0U);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(this->output->closures, (std::vector<ConnectionClosureCause>{
                                          ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)}));
}

TYPED_TEST_P(ClipboardChannelContract, AMessageThatCannotBeEncodedClosesWithAProtocolViolation) {
    auto channel = this->harness.channel();
    // An item header with no type has no encoded form, so the mistake is found while sending and
    // nothing reaches the connection.
    const wire::ClipboardMessage untyped{wire::ClipboardItemHeader{1, std::nullopt, 10, 0}};
    channel->send(untyped);
    // This message could be encoded. That it is not sent either shows that the failure before it
    // already closed the channel.
    channel->send(this->sharing(true));
    this->harness.steps.runReady();
    EXPECT_EQ(this->harness.sentCount(), 0U);
    EXPECT_EQ(this->output->closures,
              (std::vector<ConnectionClosureCause>{
                  ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation)}));
}

TYPED_TEST_P(ClipboardChannelContract, ProcessedRunsOnceOnTheQueueAlsoWhenTheWriteFails) {
    auto channel = this->harness.channel();
    int processed = 0;
    channel->sendData(this->chunk, [&processed] { ++processed; });
    // The queue has not been stepped yet, so a count above 0 would mean the callback ran inside
    // sendData, where the caller may not be ready for it.
    EXPECT_EQ(processed, 0) << "ran inline in the caller";
    this->harness.steps.runReady();
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(this->harness.sentCount(), 1U);

    // The second chunk meets a reset during its write. Its callback must still run, taking the
    // count from 1 to 2, or a sender that waits for processed before the next chunk would hang.
    // The reset is then told as the peer's end.
    this->harness.resetOnNextWrite();
    channel->sendData(this->chunk, [&processed] { ++processed; });
    this->harness.steps.runReady();
    EXPECT_EQ(processed, 2);
    EXPECT_EQ(this->output->closures, (std::vector<ConnectionClosureCause>{ConnectionClosureCause::endedByPeer()}));
}

TYPED_TEST_P(ClipboardChannelContract, MessagesArriveInOrderAndTheEndIsToldOnceAfterThem) {
    // Two states come before the end and one after it. The late one must be dropped, and the close
    // that follows the peer's end must not add a closure or change its cause.
    this->harness.deliverSharingState(true);
    this->harness.deliverSharingState(false);
    this->harness.endByPeer();
    this->harness.channel()->close();
    this->harness.deliverSharingState(true);
    // Nothing is stepped until here, so the order seen by the output comes from the channel's own
    // queue and not from pauses between the calls.
    this->harness.steps.runReady();
    EXPECT_EQ(this->output->messages, (std::vector<wire::ClipboardMessage>{this->sharing(true), this->sharing(false)}));
    EXPECT_EQ(this->output->closures, (std::vector<ConnectionClosureCause>{ConnectionClosureCause::endedByPeer()}));
    EXPECT_FALSE(this->output->messageAfterEnd);
}

// As with any such suite in googletest, a test missing from this list is not registered, so a new
// one has to be named here too.
REGISTER_TYPED_TEST_SUITE_P(ClipboardChannelContract, AClosedChannelSendsNothingAndNeverRunsProcessed,
                            AMessageThatCannotBeEncodedClosesWithAProtocolViolation,
                            ProcessedRunsOnceOnTheQueueAlsoWhenTheWriteFails,
                            MessagesArriveInOrderAndTheEndIsToldOnceAfterThem);

} // namespace ov::testing
