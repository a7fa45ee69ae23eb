#include "core/concurrency/StepExecutor.h"
#include "ports/frame/FrameReceiverContract.h"
#include "ports/testing/FakeFrameReceiver.h"

namespace ov::testing {
namespace {

struct FakeFrameReceiverHarness {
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

} // namespace
} // namespace ov::testing
