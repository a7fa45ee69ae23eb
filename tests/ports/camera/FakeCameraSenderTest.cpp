/*
 * Runs the shared camera sender tests against the fake sender and adds one for a connection that
 * ends in the middle of a frame.
 */
#include "core/concurrency/StepExecutor.h"
#include "ports/camera/CameraSenderContract.h"
#include "ports/testing/FakeCameraSender.h"

namespace ov::testing {
namespace {

struct FakeCameraSenderHarness {
    StepExecutor steps;
    // Kept as the concrete type because finishSending and end are called on the fake, while
    // sender() hands out only the interface.
    std::shared_ptr<FakeCameraSender> fake = std::make_shared<FakeCameraSender>();

    std::shared_ptr<CameraSender> sender() { return fake; }
    void finishSending() { fake->finishSending(); }
    void endByPeer() { fake->end(ConnectionClosureCause::endedByPeer()); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, CameraSenderContract, ::testing::Types<FakeCameraSenderHarness>);

TEST(FakeCameraSenderTest, AFrameInFlightWhenTheConnectionEndsCompletesBeforeTheEnd) {
    FakeCameraSenderHarness h;
    auto output = std::make_shared<RecordingCameraOutput>();
    h.fake->attach(output, h.steps.executor());
    CountedCameraFrame frame(4);
    h.fake->send(frame.frame);
    // No finishSending came before this, so frame 4 is still in flight and has to complete as
    // connectionClosed instead of being dropped without a word.
    h.fake->end(ConnectionClosureCause::linkLost());
    h.steps.runReady();
    ASSERT_EQ(output->completions.size(), 1U);
    EXPECT_EQ(output->completions[0].outcome.failure(), FrameSendFailure::connectionClosed);
    EXPECT_EQ(output->closures.size(), 1U);
}

} // namespace
} // namespace ov::testing
