/*
 * Checks the value types around debug probes: which kind a probe maps to, how a kind is read from
 * its token, and how probe events compare and hash. Both tests walk a table and share no state.
 */
#include "ports/debug/ProbeControl.h"

#include <gtest/gtest.h>

namespace ov::probe_control_test {
namespace {

TEST(DebugProbeKind, NamesTheProbeWhateverItsPayload) {
    struct Case {
        DebugProbe probe;
        DebugProbeKind kind;
    };
    // Several kinds appear twice with different payloads, such as a `FrameDump` without a number
    // and one with 42, to show that the payload does not influence the kind.
    const Case cases[] = {
        {{DebugProbe::FrameDump{}}, DebugProbeKind::frameDump},
        {{DebugProbe::FrameDump{FrameSequenceNumber{42}}}, DebugProbeKind::frameDump},
        {{DebugProbe::WindowSnapshot{}}, DebugProbeKind::windowSnapshot},
        {{DebugProbe::WindowSnapshot{"Office"}}, DebugProbeKind::windowSnapshot},
        {{DebugProbe::DebugDecode{}}, DebugProbeKind::debugDecode},
        {{DebugProbe::FrameTrace{true}}, DebugProbeKind::frameTrace},
        {{DebugProbe::FrameTrace{false}}, DebugProbeKind::frameTrace},
        {{DebugProbe::AccountFacts{}}, DebugProbeKind::accountFacts},
        {{DebugProbe::TileTint{true}}, DebugProbeKind::tileTint},
        {{DebugProbe::TileTint{false}}, DebugProbeKind::tileTint},
        {{DebugProbe::BC7Probe{}}, DebugProbeKind::bc7Probe},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(debugProbeKind(item.probe), item.kind) << toToken(item.kind);
    }
    EXPECT_EQ(fromToken<DebugProbeKind>("bc7Probe"), DebugProbeKind::bc7Probe);
    // Tokens are matched by exact case, and an unknown one gives `nullopt` rather than an
    // exception.
    EXPECT_EQ(fromToken<DebugProbeKind>("bc7probe"), std::nullopt);
}

TEST(ProbeEvent, ComparesAndHashesCaseByCaseOverEveryPayload) {
    // Some entries differ in a single part: the first two in the failure, the second and third in
    // the probe kind, the last two in the path. A comparison that left one of these out would make
    // two entries equal.
    const ProbeEvent events[] = {
        {ProbeEvent::Failed{DebugProbeKind::frameDump, ProbeFailure::notAvailable}},
        {ProbeEvent::Failed{DebugProbeKind::frameDump, ProbeFailure::failed}},
        {ProbeEvent::Failed{DebugProbeKind::tileTint, ProbeFailure::failed}},
        {ProbeEvent::StandAloneFrameNeeded{DebugProbeKind::frameDump}},
        {ProbeEvent::OutputWritten{DebugProbeResult{{DebugProbe::FrameDump{}}, "/tmp/frame.png"}}},
        {ProbeEvent::OutputWritten{DebugProbeResult{{DebugProbe::FrameDump{}}, "/tmp/other.png"}}},
    };
    for (std::size_t i = 0; i < std::size(events); ++i) {
        // Compares all 6 × 6 = 36 ordered pairs, so each entry is also checked against itself and
        // each pair in both directions.
        for (std::size_t j = 0; j < std::size(events); ++j) {
            EXPECT_EQ(events[i] == events[j], i == j) << i << " vs " << j;
            if (i != j) {
                // Unequal values may share a hash in general. This holds for the chosen entries,
                // so a new entry that collides does not by itself prove the hash wrong.
                EXPECT_NE(std::hash<ProbeEvent>{}(events[i]), std::hash<ProbeEvent>{}(events[j])) << i << " vs " << j;
            }
        }
    }
    EXPECT_STREQ(ProbeFailureError(ProbeFailure::notAvailable).what(), "notAvailable");
}

} // namespace
} // namespace ov::probe_control_test
