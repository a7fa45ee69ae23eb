/*
 * Checks the estimated size of a cut from a recording, worked out from sample sizes rather than by
 * writing the cut. Whatever the file holds beyond its samples is overhead, and a cut gets a share
 * of it. Video must begin at a sync sample at or before the cut, so earlier bytes can count, while
 * sound begins at the cut itself.
 */
#include "computer/core/capture/RecordingSizeEstimate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ov::computer::recording_size_estimate_test {
namespace {

using Sample = RecordingSizeEstimate::Sample;

TimeSpan estimateSeconds(double seconds) {
    return TimeSpan::seconds(seconds);
}

TEST(RecordingSizeEstimate, VideoFromTheLastSyncSample) {
    // Given out of order: they are sorted by time.
    const std::vector<Sample> video{{estimateSeconds(2), 100, true},
                                    {estimateSeconds(0), 100, true},
                                    {estimateSeconds(3), 100, false},
                                    {estimateSeconds(1), 100, false}};
    const RecordingSizeEstimate estimate(video, {}, 500, estimateSeconds(4));
    struct Case {
        double lower;
        double upper;
        std::int64_t expected;
    };
    // The samples total 400, leaving 100 of overhead, shared by bytes kept. A cut from 2.5 to 3.5
    // reaches back to the sync sample at 2 and keeps two samples: 200 + 100 × 200 / 400 = 250.
    // From 1.5 it reaches back to 0 and so keeps everything. Bounds outside the recording are
    // clamped, and an empty or reversed range is 0.
    const Case cases[] = {
        {0, 4, 500},     {-1, 9, 500},      {2.5, 3.5, 250}, {1.5, 4, 500},
        {3, 3, 0},       {3, 2, 0},         {0, 1, 100 + 25}, {0, 1.5, 200 + 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(estimate.bytes(estimateSeconds(c.lower), estimateSeconds(c.upper)), c.expected)
            << c.lower << " ... " << c.upper;
    }
}

TEST(RecordingSizeEstimate, SoundAndEmptyTracks) {
    const RecordingSizeEstimate empty({}, {}, 1000, estimateSeconds(10));
    // Without samples the overhead is shared by time instead: 2 s of 10 s gives 200 of 1000.
    EXPECT_EQ(empty.bytes(estimateSeconds(2), estimateSeconds(4)), 200);
    const RecordingSizeEstimate noLength({}, {}, 1000, TimeSpan::zero);
    EXPECT_EQ(noLength.bytes(estimateSeconds(-2), estimateSeconds(-1)), 1000) << "at most the whole overhead";
    const std::vector<Sample> sound{{estimateSeconds(1), 10, true}, {estimateSeconds(2), 10, true},
                                    {estimateSeconds(3), 10, true}};
    const RecordingSizeEstimate audio({}, sound, 30, estimateSeconds(4));
    // Starting exactly at a sample includes it; ending exactly at one leaves it out.
    EXPECT_EQ(audio.bytes(estimateSeconds(1), estimateSeconds(3)), 20);
    // Samples larger than the file: no overhead; negative sizes count as nothing.
    const std::vector<Sample> odd{{estimateSeconds(1), 700, true}, {estimateSeconds(2), -50, true}};
    const RecordingSizeEstimate oversized(odd, {}, 500, estimateSeconds(4));
    // No sync sample precedes 0.5, so counting starts with the sample at 1.
    EXPECT_EQ(oversized.bytes(estimateSeconds(0.5), estimateSeconds(3)), 700);
    // Sizes past the 64-bit range saturate instead of wrapping.
    const auto huge = std::numeric_limits<std::int64_t>::max();
    const std::vector<Sample> enormous{{estimateSeconds(1), huge, true}, {estimateSeconds(2), huge, true}};
    const RecordingSizeEstimate saturated(enormous, {}, 10, estimateSeconds(4));
    EXPECT_EQ(saturated.bytes(estimateSeconds(0.5), estimateSeconds(3)), huge);
}

} // namespace
} // namespace ov::computer::recording_size_estimate_test
