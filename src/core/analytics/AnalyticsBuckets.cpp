/*
 * Turns measurements into coarse cases, mostly by position: one search counts how many ascending
 * bounds a value has reached, and that index is cast straight to the enum. A table of N bounds
 * therefore needs N + 1 cases in the same ascending order, and the compiler does not check this.
 * The two share makers compare a ratio or a percentage instead, because their middle case includes
 * both of its ends, which the search cannot express.
 */
#include "core/analytics/AnalyticsBuckets.h"

#include "core/common/StoredForm.h"

#include <cmath>
#include <limits>

namespace ov {

namespace {

/// The index of the first ascending upper bound that `value` stays below; the number of bounds
/// when it reaches the last one. Lower bounds are inclusive, so a value equal to a bound moves up.
template <std::size_t N>
constexpr std::size_t placed(std::int64_t value, const std::array<std::int64_t, N>& upperBounds) noexcept {
    // The first hit is the right one only because the tables ascend. All bounds are above zero, so
    // a negative value stops at index 0.
    for (std::size_t index = 0; index < N; ++index) {
        if (value < upperBounds[index]) {
            return index;
        }
    }
    // N is still a valid case, since each enum used with this search has at least one more case
    // than its table has bounds.
    return N;
}

// The time tables are in nanoseconds, the unit the makers read from a `TimeSpan`.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;

// Exactly 5 minutes is not below the second bound but is below the third, so it gets index 2,
// `fiveToThirtyMinutes`.
constexpr std::array<std::int64_t, 5> kSessionLengthBounds{1 * kMinute, 5 * kMinute, 30 * kMinute, 120 * kMinute,
                                                           480 * kMinute};
constexpr std::array<std::int64_t, 3> kRecencyBounds{1 * kMinute, 5 * kMinute, 30 * kMinute};
constexpr std::array<std::int64_t, 5> kWaitBounds{1 * kSecond, 3 * kSecond, 5 * kSecond, 10 * kSecond, 30 * kSecond};
// In bits per second with decimal prefixes, so 100'000'000 is 100 megabits and opens
// `from100To300Megabits`.
constexpr std::array<std::int64_t, 5> kLinkSpeedBounds{25'000'000, 100'000'000, 300'000'000, 1'000'000'000,
                                                       10'000'000'000};
constexpr std::array<std::int64_t, 5> kLatencyBounds{8 * kMillisecond, 15 * kMillisecond, 30 * kMillisecond,
                                                     60 * kMillisecond, 120 * kMillisecond};
constexpr std::array<std::int64_t, 4> kFrameRateBounds{20, 30, 45, 55};
// Each bound is one above the last count of its case: 10 is below 11 and stays `upToTen`, while 11
// moves to `upToHundred`.
constexpr std::array<std::int64_t, 4> kFrameCountBounds{1, 11, 101, 1001};
constexpr std::array<std::int64_t, 3> kPeerCountBounds{1, 2, 3};
// The bound of 1 keeps zero bytes apart, so a single byte already counts as `under100Megabytes`.
constexpr std::array<std::int64_t, 4> kByteVolumeBounds{1, 100'000'000, 1'000'000'000, 5'000'000'000};
constexpr std::array<std::int64_t, 4> kProbeDurationBounds{100 * kMillisecond, 250 * kMillisecond, 500 * kMillisecond,
                                                           1 * kSecond};

} // namespace

SessionLengthBucket sessionLengthBucket(TimeSpan length) noexcept {
    return static_cast<SessionLengthBucket>(placed(length.nanoseconds(), kSessionLengthBounds));
}

RecencyBucket recencyBucket(std::optional<TimeSpan> since) noexcept {
    // The three bounds yield only indexes 0 to 3, so `none`, at position 4, can come only from
    // here.
    if (!since) {
        return RecencyBucket::none;
    }
    return static_cast<RecencyBucket>(placed(since->nanoseconds(), kRecencyBounds));
}

WaitBucket waitBucket(TimeSpan wait) noexcept {
    return static_cast<WaitBucket>(placed(wait.nanoseconds(), kWaitBounds));
}

LinkSpeedBucket linkSpeedBucket(BitRate rate) noexcept {
    return static_cast<LinkSpeedBucket>(placed(rate.bitsPerSecond(), kLinkSpeedBounds));
}

LatencyBucket latencyBucket(TimeSpan latency) noexcept {
    return static_cast<LatencyBucket>(placed(latency.nanoseconds(), kLatencyBounds));
}

FrameRateBucket frameRateBucket(std::int64_t framesPerSecond) noexcept {
    return static_cast<FrameRateBucket>(placed(framesPerSecond, kFrameRateBounds));
}

FrameCountBucket frameCountBucket(std::int64_t count) noexcept {
    return static_cast<FrameCountBucket>(placed(count, kFrameCountBounds));
}

PeerCountBucket peerCountBucket(std::int64_t count) noexcept {
    return static_cast<PeerCountBucket>(placed(count, kPeerCountBounds));
}

ByteVolumeBucket byteVolumeBucket(std::int64_t bytes) noexcept {
    return static_cast<ByteVolumeBucket>(placed(bytes, kByteVolumeBounds));
}

ProbeDurationBucket probeDurationBucket(TimeSpan duration) noexcept {
    return static_cast<ProbeDurationBucket>(placed(duration.nanoseconds(), kProbeDurationBounds));
}

ShareBucket shareBucket(double part, double of) noexcept {
    // Written so that a not-a-number whole fails the test too.
    if (!std::isfinite(part) || !(of > 0.0)) {
        return ShareBucket::none;
    }
    // An infinite whole passes the test above and gives a ratio of 0, which ends as `none`.
    const double ratio = part / of;
    if (!(ratio > 0.0)) {
        return ShareBucket::none;
    }
    // Exactly a tenth is not below the limit, so 1.0 of 10.0 belongs to the middle case.
    if (ratio < 0.1) {
        return ShareBucket::underTenPercent;
    }
    return ratio <= 0.5 ? ShareBucket::tenToFiftyPercent : ShareBucket::overFiftyPercent;
}

YieldedShareBucket yieldedShareBucket(std::int64_t yielded, std::int64_t of) noexcept {
    // Must come before the casts below: it rules out a division by zero and negative counts, which
    // would turn into huge unsigned values.
    if (yielded <= 0 || of <= 0) {
        return YieldedShareBucket::none;
    }
    // In 128 bits so that no count can overflow the product.
    __extension__ using Wide = unsigned __int128;
    // Multiplying before dividing keeps the whole percent: 509 of 1000 gives 50900 / 1000 = 50,
    // the middle case, while 51 of 100 gives 51 and lands above it.
    const Wide percent = static_cast<Wide>(yielded) * 100U / static_cast<Wide>(of);
    // A positive share that truncates to 0, such as 1 of 1000, lands here and not in `none`.
    if (percent < 10) {
        return YieldedShareBucket::underTenPercent;
    }
    return percent <= 50 ? YieldedShareBucket::tenToFiftyPercent : YieldedShareBucket::overFiftyPercent;
}

OV_DEFINE_STORED_ENUM(SessionLengthBucket)
OV_DEFINE_STORED_ENUM(RecencyBucket)
OV_DEFINE_STORED_ENUM(WaitBucket)
OV_DEFINE_STORED_ENUM(LinkSpeedBucket)
OV_DEFINE_STORED_ENUM(LatencyBucket)
OV_DEFINE_STORED_ENUM(FrameRateBucket)
OV_DEFINE_STORED_ENUM(FrameCountBucket)
OV_DEFINE_STORED_ENUM(PeerCountBucket)
OV_DEFINE_STORED_ENUM(ByteVolumeBucket)
OV_DEFINE_STORED_ENUM(ProbeDurationBucket)
OV_DEFINE_STORED_ENUM(ShareBucket)
OV_DEFINE_STORED_ENUM(YieldedShareBucket)

} // namespace ov
