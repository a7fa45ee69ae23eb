/*
 * Checks that probes and their results compare by every part they carry, and that equal values
 * hash alike. The probe test compares each pair from a list of distinct values, while the result
 * test changes one part at a time.
 */
#include "core/debug/DebugProbe.h"
#include "core/debug/DebugProbeResult.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ov::debug_probe_test {
namespace {

TEST(DebugProbeTest, EqualityAndHashingCoverCaseAndPayload) {
    using P = DebugProbe;
    // Pairwise distinct: same payload in different cases, and different payloads in one case.
    const std::vector<DebugProbe> probes{
        {P::FrameDump{}},
        {P::FrameDump{FrameSequenceNumber(0)}},
        {P::FrameDump{FrameSequenceNumber(7)}},
        {P::WindowSnapshot{}},
        {P::WindowSnapshot{"Studio"}},
        {P::WindowSnapshot{""}},
        {P::DebugDecode{}},
        {P::FrameTrace{false}},
        {P::FrameTrace{true}},
        {P::AccountFacts{}},
        {P::TileTint{false}},
        {P::TileTint{true}},
        {P::BC7Probe{}},
    };
    // Distinct hashes are more than a hash function has to give; a collision between two of these
    // 13 values fails the test though equality may still be right.
    std::set<std::size_t> hashes;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(i);
        hashes.insert(std::hash<DebugProbe>{}(probes[i]));
        for (std::size_t j = 0; j < probes.size(); ++j) {
            // Covers both directions of each pair and each value against itself, so a frame dump
            // without a number must differ from one for frame 0.
            EXPECT_EQ(probes[i] == probes[j], i == j) << j;
        }
        const DebugProbe copy = probes[i];
        EXPECT_EQ(std::hash<DebugProbe>{}(copy), std::hash<DebugProbe>{}(probes[i]));
    }
    EXPECT_EQ(hashes.size(), probes.size());
}

TEST(DebugProbeResultTest, EqualityCoversProbeAndOutput) {
    const DebugProbeResult result{DebugProbe{DebugProbe::FrameTrace{true}}, "/tmp/trace.json"};
    EXPECT_EQ(result, (DebugProbeResult{DebugProbe{DebugProbe::FrameTrace{true}}, "/tmp/trace.json"}));
    // The second result is built afresh, so the hash has to depend on content and not on the
    // object.
    EXPECT_EQ(std::hash<DebugProbeResult>{}(result),
              std::hash<DebugProbeResult>{}(DebugProbeResult{DebugProbe{DebugProbe::FrameTrace{true}}, "/tmp/trace.json"}));
    EXPECT_NE(result, (DebugProbeResult{DebugProbe{DebugProbe::FrameTrace{false}}, "/tmp/trace.json"}));
    EXPECT_NE(result, (DebugProbeResult{DebugProbe{DebugProbe::FrameTrace{true}}, "/tmp/other.json"}));
}

} // namespace
} // namespace ov::debug_probe_test
