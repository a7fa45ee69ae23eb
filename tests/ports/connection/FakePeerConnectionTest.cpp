/*
 * Runs the shared connection contract against the fake, then tests two things the contract has no
 * hook for: a wire broken by a bad record, and equality of received messages. The harness turns
 * each peer action the contract asks for into a call on the fake.
 */
#include "ports/connection/PeerConnectionContract.h"
#include "ports/testing/FakePeerConnection.h"

#include <cerrno>

namespace ov::testing {
namespace {

struct FakePeerConnectionHarness {
    StepExecutor steps;
    // Takes its executor from `steps`, which must therefore be declared first.
    FakePeerConnection fake{steps.executor(), {}};

    PeerConnection& connection() { return fake; }
    void deliverMessage() { fake.deliver({{wire::HealthBeat{}, {}, {}}, MonotonicInstant()}); }
    void deliverUnknown(std::uint16_t kind, std::uint32_t length) { fake.skipUnknownMessage(kind, length); }
    void reportViability(bool isViable) { fake.reportViability(isViable); }
    void endCleanly() { fake.endChannel(false, std::nullopt); }
    // Passes a failure along with the denial, so the contract can see which of the two sets the
    // cause.
    void endDeniedWithFailure() { fake.endChannel(true, ChannelFailure::fromPosixError(ENETUNREACH)); }
    void resetByPeer() { fake.endChannel(false, ChannelFailure::fromPosixError(ECONNRESET)); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PeerConnectionContract, ::testing::Types<FakePeerConnectionHarness>);

TEST(FakePeerConnectionTest, ABrokenWireClosesWithItsError) {
    FakePeerConnectionHarness h;
    // The break comes before the close on purpose: the cause set first must survive, so
    // `sessionEnded` may not replace the protocol violation.
    h.fake.breakWire(wire::WireError::invalidMessageKind(0));
    h.fake.close(ConnectionCloseReason::sessionEnded);
    EXPECT_EQ(h.fake.closureCause(), ConnectionClosureCause::protocolViolation(wire::WireError::invalidMessageKind(0)));
}

TEST(ReceivedControlMessageTest, EqualityComparesContentsAndArrival) {
    // Each call builds a new message, so equality cannot come from comparing one object with
    // itself. The unequal cases change one part at a time from (30, {}, 5): the rate, the string
    // list, then the arrival time.
    const auto received = [](std::optional<std::uint32_t> rate, std::vector<std::string> ignored, std::uint64_t at) {
        wire::HealthBeat beat;
        beat.captureRate = rate;
        return ReceivedControlMessage{{beat, std::move(ignored), {}}, MonotonicInstant(at)};
    };
    EXPECT_EQ(received(30, {}, 5), received(30, {}, 5)) << "separately decoded, same contents";
    EXPECT_NE(received(30, {}, 5), received(31, {}, 5));
    EXPECT_NE(received(30, {}, 5), received(30, {"extra"}, 5));
    EXPECT_NE(received(30, {}, 5), received(30, {}, 6));
    EXPECT_EQ(received(30, {}, 5).message().kind(), wire::MessageKind::healthBeat);
}

} // namespace
} // namespace ov::testing
