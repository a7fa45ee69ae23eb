/*
 * Runs the shared clipboard channel contract against the fake, then checks which closure cause a
 * failed write leaves behind. The harness owns both the step executor and the fake built on it, so
 * a test decides when queued work runs by stepping that executor.
 */
#include "core/concurrency/StepExecutor.h"
#include "ports/clipboard/ClipboardChannelContract.h"
#include "ports/testing/FakeClipboardChannel.h"

#include <cerrno>

namespace ov::testing {
namespace {

struct FakeClipboardChannelHarness {
    StepExecutor steps;
    // Built from `steps.executor()`, so `steps` has to stay declared above it: members are
    // initialised in declaration order.
    std::shared_ptr<FakeClipboardChannel> fake = std::make_shared<FakeClipboardChannel>(steps.executor());

    std::shared_ptr<ClipboardChannel> channel() { return fake; }
    // Adds messages and raw data together, so the total grows whichever way something was sent.
    std::size_t sentCount() { return fake->sentMessages().size() + fake->sentData().size(); }
    void deliverSharingState(bool isSharing) { fake->deliver({{wire::ClipboardState{isSharing}}, {}}); }
    void endByPeer() { fake->end(ConnectionClosureCause::endedByPeer()); }
    void resetOnNextWrite() { fake->failNextWrite(false, ChannelFailure::fromPosixError(ECONNRESET)); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ClipboardChannelContract, ::testing::Types<FakeClipboardChannelHarness>);

TEST(FakeClipboardChannelTest, AFailedWriteClosesWithTheCauseOfItsPath) {
    struct Case {
        bool deniesLocalNetwork;
        int error;
        ConnectionClosureCause cause;
    };
    // The first row pairs ECONNRESET with a denial to show that the denial decides the cause.
    const Case cases[] = {
        {true, ECONNRESET, ConnectionClosureCause::localNetworkDenied()},
        {false, ETIMEDOUT, ConnectionClosureCause::linkLost()},
        {false, EPIPE, ConnectionClosureCause::endedByPeer()},
    };
    for (const auto& c : cases) {
        FakeClipboardChannelHarness h;
        auto output = std::make_shared<RecordingClipboardOutput>();
        h.fake->attach(output);
        // The failure must be armed before the send, and the closures are read after the queue has
        // run. The list is compared whole, so a second closure fails the test just as a wrong one
        // does.
        h.fake->failNextWrite(c.deniesLocalNetwork, ChannelFailure::fromPosixError(c.error));
        h.fake->sendData(std::vector<std::uint8_t>(4, 1), [] {});
        h.steps.runReady();
        EXPECT_EQ(output->closures, (std::vector<ConnectionClosureCause>{c.cause})) << c.cause.description();
    }
}

} // namespace
} // namespace ov::testing
