/*
 * Runs the shared microphone sender suite against the fake, which takes its executor from the
 * harness, so a test decides when queued deliveries run.
 */
#include "core/concurrency/StepExecutor.h"
#include "ports/sound/MicrophoneSenderContract.h"
#include "ports/testing/FakeMicrophoneSender.h"

namespace ov::testing {
namespace {

struct FakeMicrophoneSenderHarness {
    StepExecutor steps;
    // Must stay below steps: members are built in the order they are declared, and this one needs
    // the executor.
    std::shared_ptr<FakeMicrophoneSender> fake = std::make_shared<FakeMicrophoneSender>(steps.executor());

    std::shared_ptr<MicrophoneSender> sender() { return fake; }
    std::vector<wire::SoundPacketHeader> written() {
        std::vector<wire::SoundPacketHeader> headers;
        for (const auto& packet : fake->write(64)) {
            headers.push_back(packet.header);
        }
        return headers;
    }
    void endByPeer() { fake->end(ConnectionClosureCause::endedByPeer()); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, MicrophoneSenderContract, ::testing::Types<FakeMicrophoneSenderHarness>);

} // namespace
} // namespace ov::testing
