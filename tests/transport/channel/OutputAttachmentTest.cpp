/*
 * Checks the bookkeeping for an output that may be attached before or after its connection closes.
 * Recording a closure fills the state once; attaching an output reads that state and answers with
 * the step the caller has to take next. Both run here on a bare struct, so no channel is involved.
 */
#include "transport/channel/OutputAttachment.h"

#include <gtest/gtest.h>

namespace ov::output_attachment_test {
namespace {

struct AttachmentProbeOutput {};

// The functions under test accept this test-local struct, so they must be generic over the state
// and can use no more than these members.
struct AttachmentProbeState {
    std::shared_ptr<AttachmentProbeOutput> output;
    bool isReceiving = false;
    std::optional<ConnectionClosureCause> closure;
    bool isClosureAnnounced = false;
};

TEST(OutputAttachmentTest, onlyTheFirstClosureIsRecordedAndReportedAsFirst) {
    AttachmentProbeState state;
    const auto peerEnded = ConnectionClosureCause::endedByPeer();
    const auto linkLost = ConnectionClosureCause::linkLost();

    EXPECT_TRUE(recordClosure(state, peerEnded));
    EXPECT_EQ(state.closure, peerEnded);
    // A later cause (a cancelled read racing the peer's end) must neither replace the first nor be
    // taken as a second closure to announce.
    EXPECT_FALSE(recordClosure(state, linkLost));
    // Repeating the recorded cause is refused too: what counts is whether a closure is present,
    // not whether the cause differs.
    EXPECT_FALSE(recordClosure(state, peerEnded));
    EXPECT_EQ(state.closure, peerEnded);
}

TEST(OutputAttachmentTest, attachingFollowsTheClosureState) {
    struct Row {
        const char* label;
        bool isReceiving;
        bool isClosed;
        bool isAnnounced;
        AttachStep expected;
        bool keepsOutput;
        bool toldCause;
    };
    const Row rows[]{
        {"open, first output", false, false, false, AttachStep::startReceiving, true, false},
        {"open, already receiving", true, false, false, AttachStep::nothing, true, false},
        {"closed, announcement pending", true, true, false, AttachStep::nothing, true, false},
        {"closed and announced", true, true, true, AttachStep::announceClosure, false, true},
    };
    for (const auto& row : rows) {
        AttachmentProbeState state;
        state.isReceiving = row.isReceiving;
        if (row.isClosed) {
            recordClosure(state, ConnectionClosureCause::linkLost());
        }
        // Set after recording, because the third and fourth rows differ in this input alone:
        // pending keeps the output and tells no cause, announced leaves the output out and hands
        // the cause back through the third argument.
        state.isClosureAnnounced = row.isAnnounced;
        const auto output = std::make_shared<AttachmentProbeOutput>();
        std::optional<ConnectionClosureCause> cause;

        EXPECT_EQ(attachOutput(state, output, cause), row.expected) << row.label;
        EXPECT_EQ(state.output == output, row.keepsOutput) << row.label;
        EXPECT_EQ(cause.has_value(), row.toldCause) << row.label;
        if (row.toldCause) {
            EXPECT_EQ(cause, ConnectionClosureCause::linkLost()) << row.label;
        }
    }
}

} // namespace
} // namespace ov::output_attachment_test
