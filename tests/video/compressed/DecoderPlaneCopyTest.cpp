/*
 * Checks two helpers against results worked out separately: the chroma interleaver against a plain
 * pair-by-pair comparison, and the processor count against the kernel's affinity mask. The output
 * row sits between guard bytes, so a write outside it is caught as well as a wrong pair. The
 * second test narrows the calling thread's affinity for one check and then restores it, because
 * later tests on the same thread would otherwise inherit the narrow mask.
 */
#include "video/compressed/ChromaInterleave.h"
#include "core/concurrency/UsableProcessors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace ov::video::decoder_plane_copy_test {
namespace {

TEST(ChromaInterleaveTest, joinsEveryPairAndTouchesNothingPastTheRow) {
    // Lengths around the sixteen-pair step, and odd starting addresses on every side.
    for (const std::size_t count : {0U, 1U, 15U, 16U, 17U, 31U, 32U, 33U, 960U, 961U}) {
        for (const std::size_t misalign : {0U, 1U, 3U}) {
            SCOPED_TRACE(::testing::Message() << count << " pairs, offset " << misalign);
            std::vector<std::uint8_t> cb(count + misalign);
            std::vector<std::uint8_t> cr(count + misalign);
            for (std::size_t i = 0; i < count; ++i) {
                // Different starts and steps make swapped planes or shifted pairs visible: pair 0
                // is 1 and 255, pair 1 is 8 and 252. The cast wraps the values at 256.
                cb[misalign + i] = static_cast<std::uint8_t>(i * 7 + 1);
                cr[misalign + i] = static_cast<std::uint8_t>(255 - i * 3);
            }
            constexpr std::uint8_t guard = 0xEE;
            // For 17 pairs at offset 3 this is 45 bytes: 3 guards, 34 bytes of row and 8 guards
            // behind it.
            std::vector<std::uint8_t> out(2 * count + misalign + 8, guard);
            interleaveChromaRow(cb.data() + misalign, cr.data() + misalign, out.data() + misalign, count);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[misalign + 2 * i], cb[misalign + i]) << "pair " << i;
                ASSERT_EQ(out[misalign + 2 * i + 1], cr[misalign + i]) << "pair " << i;
            }
            for (std::size_t i = 0; i < misalign; ++i) {
                EXPECT_EQ(out[i], guard);
            }
            for (std::size_t i = misalign + 2 * count; i < out.size(); ++i) {
                EXPECT_EQ(out[i], guard) << "byte " << i << " past the row";
            }
        }
    }
}

/// Runs `body` with this thread's processors narrowed to the first one it may use, then restores them.
template <class Body>
void onOneProcessor(Body body) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    // Processor 0 may lie outside the allowed set, and pinning to it would then fail, so the
    // lowest allowed one is searched for.
    while (!CPU_ISSET(first, &original)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    body();
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
}

TEST(DecoderThreadsTest, countsTheProcessorsThisProcessMayUseWithinTheCeiling) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int usable = CPU_COUNT(&allowed);
    EXPECT_EQ(usableProcessors(1024), usable);
    EXPECT_EQ(usableProcessors(1), 1);
    EXPECT_EQ(usableProcessors(0), 1) << "a ceiling below one still leaves one thread";
    // A pinned process gets what it was pinned to, not the machine's count.
    onOneProcessor([] { EXPECT_EQ(usableProcessors(8), 1); });
}

} // namespace
} // namespace ov::video::decoder_plane_copy_test
