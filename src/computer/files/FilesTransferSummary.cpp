/*
 * Sorts raw counts and a ratio into coarse buckets, testing the limits in ascending order so that
 * each test needs just its upper bound.
 */
#include "computer/files/FilesTransferSummary.h"

namespace ov {

FrameCountBucket frameCountBucket(std::int64_t count) noexcept {
    if (count <= 0) {
        return FrameCountBucket::none;
    }
    if (count <= 10) {
        return FrameCountBucket::upToTen;
    }
    if (count <= 100) {
        return FrameCountBucket::upToHundred;
    }
    return count <= 1000 ? FrameCountBucket::upToThousand : FrameCountBucket::overThousand;
}

YieldedShareBucket yieldedShareBucket(std::int64_t yielded, std::int64_t of) noexcept {
    if (yielded <= 0 || of <= 0) {
        return YieldedShareBucket::none;
    }
    // In 128 bits so that no count can overflow the product.
    __extension__ using Wide = unsigned __int128;
    // The division drops the fraction: 1 of 11 gives 9 and underTenPercent, 101 of 200 gives 50
    // and still tenToFiftyPercent.
    const Wide percent = static_cast<Wide>(yielded) * 100U / static_cast<Wide>(of);
    if (percent < 10) {
        return YieldedShareBucket::underTenPercent;
    }
    return percent <= 50 ? YieldedShareBucket::tenToFiftyPercent : YieldedShareBucket::overFiftyPercent;
}

} // namespace ov
