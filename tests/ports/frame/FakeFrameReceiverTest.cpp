/*
 * Runs the shared receiver contract against the fake receiver, then checks how the fake settles a
 * frame whose body was begun but not ended. The harness plays the peer's side through the fake,
 * and the recorded callbacks are compared once the step executor has run what was queued.
 */
#include "core/concurrency/StepExecutor.h"
#include "ports/frame/FrameReceiverContract.h"
#include "ports/testing/FakeFrameReceiver.h"

namespace ov::testing {
namespace {

struct FakeFrameReceiverHarness {
    // Declared before fake, because fake's initialiser takes an executor from it and members are
    // built in this order.
    StepExecutor steps;
    std::shared_ptr<FakeFrameReceiver> fake = std::make_shared<FakeFrameReceiver>(steps.executor(), 3);

    std::shared_ptr<FrameReceiver> receiver() { return fake; }
    static wire::FrameHeader header(std::uint64_t sequence) {
        wire::FrameHeader h;
        h.sequence = sequence;
        return h;
    }
    void sendFrame(std::uint64_t sequence, std::vector<std::uint8_t> body) {
        fake->deliverFrame(header(sequence), {std::move(body)}, 2);
    }
    void startFrame(std::uint64_t sequence, std::vector<std::uint8_t> first) { fake->beginFrame(header(sequence), std::move(first)); }
    void endByPeer() { fake->closeWith(ConnectionClosureCause::endedByPeer()); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, FrameReceiverContract, ::testing::Types<FakeFrameReceiverHarness>);

TEST(FakeFrameReceiver, AFrameBegunAndNotEndedEndsAbandonedBeforeTheNextHeader) {
    // Every frame given a sink is ended exactly once before the next header, as a receiver does.
    struct Case {
        const char* name;
        bool secondIsWhole;
        bool takesFrames;
        std::vector<std::string> calls;
    };
    // Frame 1 is left open in each case, so the arrival of frame 2 has to abandon it first. With
    // no sink given there is nothing to end, so neither finish nor abandon is recorded.
    const std::vector<Case> cases{
        {"then a whole frame", true, true, {"begin 1", "abandon 1", "begin 2", "finish 2", "close"}},
        {"then another begun frame", false, true, {"begin 1", "abandon 1", "begin 2", "abandon 2", "close"}},
        {"given no sink", true, false, {"begin 1", "begin 2", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFrameReceiverHarness harness;
        auto output = std::make_shared<RecordingFrameOutput>();
        output->takesFrames = c.takesFrames;
        harness.fake->attach(output);
        harness.startFrame(1, {1});
        if (c.secondIsWhole) {
            harness.sendFrame(2, {2, 3});
        } else {
            harness.startFrame(2, {2});
        }
        harness.endByPeer();
        harness.steps.runReady();
        EXPECT_EQ(output->calls, c.calls);
    }
}

} // namespace
} // namespace ov::testing
