/*
 * Runs the shared listener contract against the in-memory `FakeConnectionListener`, with a harness
 * that turns the contract's requests into calls on the fake.
 */
#include "ports/listener/ConnectionListenerContract.h"
#include "ports/testing/FakeConnectionListener.h"

namespace ov::testing {
namespace {

struct FakeConnectionListenerHarness {
    StepExecutor steps;
    FakeConnectionListener fake{*ListeningPort::fromNumber(49'800)};

    ConnectionListener& listener() { return fake; }
    ListeningPort takenPort() {
        const auto port = *ListeningPort::fromNumber(51'000);
        // Marks the port as taken before returning it, so the start that follows finds it in use.
        fake.takePort(port);
        return port;
    }
    void breakListener() { fake.interrupt(ListenerFailure::failed()); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ConnectionListenerContract, ::testing::Types<FakeConnectionListenerHarness>);

} // namespace
} // namespace ov::testing
