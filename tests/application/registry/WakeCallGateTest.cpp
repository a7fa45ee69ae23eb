// Wake calls are unsigned datagrams from anyone on the network: only computers this machine waits
// for are heard, at a bounded rate.

#include "application/registry/WakeCallGate.h"
#include "wire/control/WakeDatagrams.h"

#include <gtest/gtest.h>

namespace ov::wake_call_gate_test {
namespace {

std::vector<std::uint8_t> wakeCallFrom(const InstallationID& computer) { return wire::WakeCall{computer.uuid()}.datagram(); }

// Times are chosen by the test and handed to the gate, so ten seconds pass without any sleeping.
MonotonicInstant atMilliseconds(std::int64_t milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(milliseconds); }

TEST(WakeCallGate, OnlyComputersWaitedForAreHeard) {
    WakeCallGate gate;
    const auto waited = InstallationID::random();
    const auto stranger = InstallationID::random();
    EXPECT_FALSE(gate.take(wakeCallFrom(waited), atMilliseconds(0)));

    gate.waitFor({waited});
    // The stranger's call is refused at the same instant at which the next one is taken, so a
    // refused call does not use up the allowed rate.
    EXPECT_FALSE(gate.take(wakeCallFrom(stranger), atMilliseconds(0)));
    EXPECT_EQ(gate.take(wakeCallFrom(waited), atMilliseconds(0)), waited);

    gate.forgetCallers();
    EXPECT_FALSE(gate.take(wakeCallFrom(waited), atMilliseconds(10'000)));
}

TEST(WakeCallGate, MalformedDatagramsAreDropped) {
    WakeCallGate gate;
    gate.waitFor({InstallationID::random()});
    for (const auto& datagram : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3},
                                 std::vector<std::uint8_t>(64, 0xFF)}) {
        EXPECT_FALSE(gate.take(datagram, atMilliseconds(0)));
    }
}

TEST(WakeCallGate, AFloodOfCallsLightsThePanelAtMostOncePerInterval) {
    WakeCallGate gate;
    const auto first = InstallationID::random();
    const auto second = InstallationID::random();
    gate.waitFor({first, second});
    int taken = 0;
    // A thousand calls come 10 ms apart, in turn from both computers: 0 from the first, 10 from
    // the second, 20 from the first. Five taken in 10 s fits one per 2 s, and the limit is shared,
    // since one per computer would let more through.
    for (std::int64_t ms = 0; ms < 10'000; ms += 10) {
        taken += gate.take(wakeCallFrom(ms % 20 == 0 ? first : second), atMilliseconds(ms)) ? 1 : 0;
    }
    EXPECT_EQ(taken, 5);
}

} // namespace
} // namespace ov::wake_call_gate_test
