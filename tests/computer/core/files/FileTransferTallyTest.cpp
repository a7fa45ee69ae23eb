/*
 * Pins how a FileTransferTally turns finished transfers, moved bytes and windows into a log line
 * and an optional summary, and where the bucket functions cut raw counts and shares. The tally
 * tests feed events in order: contentWaited marks the open window, windowClosed books it, and the
 * counters, line or summary are read afterwards. Each test builds its own tallies, so no state
 * carries over. The bucket test calls the free functions directly with values on and beside each
 * boundary.
 */
#include "computer/core/files/FileTransferSample.h"
#include "computer/core/files/FileTransferTally.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_tally_test {
namespace {

TEST(FileTransferTallyTest, CountsAndWritesItsLine) {
    FileTransferTally tally;
    tally.finished(true, true);
    tally.finished(true, true);
    tally.finished(false, true);
    tally.moved(5000, 300);
    // Negative byte counts must add nothing: the line below still reads 5000 in and 300 out.
    tally.moved(-7, -1);
    tally.contentWaited(true);
    tally.windowClosed();
    EXPECT_EQ(tally.logLine(), "2 downloads, 1 uploads, 0 failures, 5000 bytes in, 300 bytes out, 1 windows yielded");
    // One yielded window out of one is 100 percent, hence overFiftyPercent, while zero failures
    // map to none and not to upToTen.
    EXPECT_EQ(tally.summary(LinkKind::wifi),
              (FilesTransferSummary{FrameCountBucket::upToTen, FrameCountBucket::upToTen, FrameCountBucket::none,
                                    LinkKind::wifi, YieldedShareBucket::overFiftyPercent}));
}

TEST(FileTransferTallyTest, SummaryOnlyWhenBytesMovedOrSomethingFailed) {
    FileTransferTally windowsOnly;
    windowsOnly.contentWaited(false);
    windowsOnly.windowClosed();
    EXPECT_EQ(windowsOnly.summary(LinkKind::ethernet), std::nullopt);

    // Files that finished without moving a byte are not enough for a summary either.
    FileTransferTally emptyFiles;
    emptyFiles.finished(true, true);
    emptyFiles.finished(false, true);
    EXPECT_EQ(emptyFiles.summary(LinkKind::ethernet), std::nullopt);

    FileTransferTally failed;
    failed.finished(false, false);
    EXPECT_EQ(failed.failures, 1);
    // This has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(failed.summary(LinkKind::ethernet));
    EXPECT_EQ(failed.summary(LinkKind::ethernet)->failures, FrameCountBucket::upToTen);
}

TEST(FileTransferTallyTest, WindowsCountOnceAndKeepAYield) {
    FileTransferTally tally;
    tally.contentWaited(true);
    // A later wait without a yield must not erase the yield already noted for the same window.
    tally.contentWaited(false);
    tally.windowClosed();
    // Closing again with no content since the last close books nothing, so both counters stay at
    // 1.
    tally.windowClosed();
    EXPECT_EQ(tally.windowsWithContent, 1);
    EXPECT_EQ(tally.yieldedWindows, 1);
    // The new window starts without a yield: the window count goes to 2 while the yield count
    // stays at 1.
    tally.contentWaited(false);
    tally.windowClosed();
    EXPECT_EQ(tally.windowsWithContent, 2);
    EXPECT_EQ(tally.yieldedWindows, 1);
    tally.yieldedInWindow = true; // without content waiting: counts nothing
    tally.windowClosed();
    EXPECT_EQ(tally.windowsWithContent, 2);
    EXPECT_FALSE(tally.yieldedInWindow);
}

TEST(FilesTransferSummaryTest, Buckets) {
    const std::pair<std::int64_t, FrameCountBucket> counts[]{
        {-3, FrameCountBucket::none},          {0, FrameCountBucket::none},
        {10, FrameCountBucket::upToTen},       {11, FrameCountBucket::upToHundred},
        {1000, FrameCountBucket::upToThousand}, {1001, FrameCountBucket::overThousand}};
    for (const auto& [count, bucket] : counts) {
        EXPECT_EQ(frameCountBucket(count), bucket) << count;
    }
    // Exactly 10 percent belongs to the middle bucket, and 1 of 11 falls just below it. 101 of 200
    // is 50.5 percent and still counts as at most fifty, while 51 of 100 is over. A zero total or
    // a negative share gives none, and the last row would overflow 64 bits if the share were
    // simply multiplied by 100.
    const struct {
        std::int64_t yielded, of;
        YieldedShareBucket bucket;
    } shares[]{
        {1, 10, YieldedShareBucket::tenToFiftyPercent},
        {1, 11, YieldedShareBucket::underTenPercent},
        {51, 100, YieldedShareBucket::overFiftyPercent},
        {50, 100, YieldedShareBucket::tenToFiftyPercent},
        {101, 200, YieldedShareBucket::tenToFiftyPercent},
        {3, 0, YieldedShareBucket::none},
        {-1, 10, YieldedShareBucket::none},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         YieldedShareBucket::overFiftyPercent},
    };
    for (const auto& row : shares) {
        EXPECT_EQ(yieldedShareBucket(row.yielded, row.of), row.bucket) << row.yielded << "/" << row.of;
    }
    EXPECT_EQ(toToken(YieldedShareBucket::tenToFiftyPercent), "tenToFiftyPercent");
    EXPECT_EQ(toToken(FileTransferDirection::download), "download");
}

} // namespace
} // namespace ov::file_transfer_tally_test
