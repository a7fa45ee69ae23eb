#include "ports/connection/PeerConnectionContract.h"
#include "ports/testing/FakePeerConnection.h"

#include <cerrno>

namespace ov::testing {
namespace {

struct FakePeerConnectionHarness {
    StepExecutor steps;
    FakePeerConnection fake{steps.executor(), {}};

    PeerConnection& connection() { return fake; }
    void deliverMessage() { fake.deliver({nullptr, MonotonicInstant()}); }
    void deliverUnknown(std::uint16_t kind, std::uint32_t length) { fake.skipUnknownMessage(kind, length); }
    void reportViability(bool isViable) { fake.reportViability(isViable); }
    void endCleanly() { fake.endChannel(false, std::nullopt); }
    void endDeniedWithFailure() { fake.endChannel(true, ChannelFailure::fromPosixError(ENETUNREACH)); }
    void resetByPeer() { fake.endChannel(false, ChannelFailure::fromPosixError(ECONNRESET)); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PeerConnectionContract, ::testing::Types<FakePeerConnectionHarness>);

TEST(FakePeerConnectionTest, ABrokenWireClosesWithItsError) {
    FakePeerConnectionHarness h;
    h.fake.breakWire(wire::WireError::invalidMessageKind(0));
    h.fake.close(ConnectionCloseReason::sessionEnded);
    EXPECT_EQ(h.fake.closureCause(), ConnectionClosureCause::protocolViolation(wire::WireError::invalidMessageKind(0)));
}

} // namespace
} // namespace ov::testing
