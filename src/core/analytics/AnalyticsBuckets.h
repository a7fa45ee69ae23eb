/*
 * Defines the closed sets of cases for reported measurements, together with their token texts,
 * their makers and their hashes. The makers in the source file cast a position in a bounds table
 * to the enum, so the order of the cases carries meaning and is not just a listing. Each enum
 * appears in four places here: the enum itself, its token table, its stored declaration and its
 * hash. A change to a set of cases has to reach the token table and, for the enums made by
 * position, the bounds table too.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The coarse classes product analytics reports in place of measured durations, rates, counts,
// byte volumes and shares. Every maker below is total: any input, negative or absurd, lands in
// exactly one case; a bound belongs to the case above it, and a negative input to the lowest case.
// The case names are the tokens sent.
namespace ov {

// Ascending, because the number of bounds a length has reached is the value of the case: 0 for
// under one minute, 5 for eight hours and more.
enum class SessionLengthBucket {
    underOneMinute,
    oneToFiveMinutes,
    fiveToThirtyMinutes,
    thirtyMinutesToTwoHours,
    twoToEightHours,
    // Includes exactly eight hours, although the name says over.
    overEightHours,
};
// Tokens stand in the order of the enum. The array size is written out, so a missing text would
// leave an empty last token without a compile error, while one too many fails to compile.
template <> struct EnumTokens<SessionLengthBucket> {
    static constexpr std::array<std::string_view, 6> tokens{"underOneMinute",      "oneToFiveMinutes",
                                                            "fiveToThirtyMinutes", "thirtyMinutesToTwoHours",
                                                            "twoToEightHours",     "overEightHours"};
};

// Here `none` stands last, unlike in the count and share enums. The bounds search yields 0 to 3
// for the four spans, and putting `none` first would shift all of them by one.
enum class RecencyBucket { underOneMinute, oneToFiveMinutes, fiveToThirtyMinutes, overThirtyMinutes, none };
template <> struct EnumTokens<RecencyBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"underOneMinute", "oneToFiveMinutes", "fiveToThirtyMinutes",
                                                            "overThirtyMinutes", "none"};
};

// Finer at the short end: the steps lie at 1, 3, 5, 10 and 30 seconds, and a wait of exactly 3
// seconds is already `threeToFiveSeconds`.
enum class WaitBucket {
    underOneSecond,
    oneToThreeSeconds,
    threeToFiveSeconds,
    fiveToTenSeconds,
    tenToThirtySeconds,
    // Starts at exactly thirty seconds.
    overThirtySeconds,
};
template <> struct EnumTokens<WaitBucket> {
    static constexpr std::array<std::string_view, 6> tokens{"underOneSecond",     "oneToThreeSeconds",
                                                            "threeToFiveSeconds", "fiveToTenSeconds",
                                                            "tenToThirtySeconds", "overThirtySeconds"};
};

// Measured in bits per second, not bytes: a rate of 300'000'000 reaches three bounds and becomes
// `from300MegabitsTo1Gigabit`.
enum class LinkSpeedBucket {
    under25Megabits,
    from25To100Megabits,
    from100To300Megabits,
    from300MegabitsTo1Gigabit,
    from1To10Gigabits,
    atLeast10Gigabits,
};
template <> struct EnumTokens<LinkSpeedBucket> {
    static constexpr std::array<std::string_view, 6> tokens{"under25Megabits",      "from25To100Megabits",
                                                            "from100To300Megabits", "from300MegabitsTo1Gigabit",
                                                            "from1To10Gigabits",    "atLeast10Gigabits"};
};

// Shared edges belong to the upper case, so exactly 15 milliseconds is `from15To30Milliseconds`,
// and a span a nanosecond shorter is still `from8To15Milliseconds`.
enum class LatencyBucket {
    under8Milliseconds,
    from8To15Milliseconds,
    from15To30Milliseconds,
    from30To60Milliseconds,
    from60To120Milliseconds,
    atLeast120Milliseconds,
};
template <> struct EnumTokens<LatencyBucket> {
    static constexpr std::array<std::string_view, 6> tokens{"under8Milliseconds",      "from8To15Milliseconds",
                                                            "from15To30Milliseconds",  "from30To60Milliseconds",
                                                            "from60To120Milliseconds", "atLeast120Milliseconds"};
};

// The rates are whole numbers, so `from45To55` holds 45 to 54 and 55 is already `atLeast55`.
enum class FrameRateBucket { under20, from20To30, from30To45, from45To55, atLeast55 };
template <> struct EnumTokens<FrameRateBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"under20", "from20To30", "from30To45", "from45To55",
                                                            "atLeast55"};
};

// The upper ends are inclusive here: `upToTen` is 1 to 10, `upToHundred` 11 to 100, `upToThousand`
// 101 to 1000. Not only frames use it; the file transfer summary buckets its downloads, uploads
// and failures with it as well.
enum class FrameCountBucket { none, upToTen, upToHundred, upToThousand, overThousand };
template <> struct EnumTokens<FrameCountBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"none", "upToTen", "upToHundred", "upToThousand",
                                                            "overThousand"};
};

// Exact up to two; from three on the number is no longer told apart.
enum class PeerCountBucket { none, one, two, threeOrMore };
template <> struct EnumTokens<PeerCountBucket> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "one", "two", "threeOrMore"};
};

// Decimal units, so a gigabyte is 1'000'000'000 bytes. `none` means that no byte was counted, not
// that the volume was small.
enum class ByteVolumeBucket {
    none,
    under100Megabytes,
    from100MegabytesTo1Gigabyte,
    from1To5Gigabytes,
    atLeast5Gigabytes
};
template <> struct EnumTokens<ByteVolumeBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"none", "under100Megabytes", "from100MegabytesTo1Gigabyte",
                                                            "from1To5Gigabytes", "atLeast5Gigabytes"};
};

// The edges lie at 100, 250 and 500 milliseconds and 1 second; a probe of exactly 250 milliseconds
// is `from250To500Milliseconds`.
enum class ProbeDurationBucket {
    under100Milliseconds,
    from100To250Milliseconds,
    from250To500Milliseconds,
    from500MillisecondsTo1Second,
    // Includes a probe of exactly one second.
    overOneSecond,
};
template <> struct EnumTokens<ProbeDurationBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"under100Milliseconds", "from100To250Milliseconds",
                                                            "from250To500Milliseconds", "from500MillisecondsTo1Second",
                                                            "overOneSecond"};
};

/// A share of two floating-point quantities (time, frames).
enum class ShareBucket { none, underTenPercent, tenToFiftyPercent, overFiftyPercent };
// `none` covers a share of zero as well as one that could not be formed, so the token alone does
// not tell the two apart.
template <> struct EnumTokens<ShareBucket> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "underTenPercent", "tenToFiftyPercent",
                                                            "overFiftyPercent"};
};

/// A share of two counts taken in whole percent; same tokens as `ShareBucket`, another rule.
enum class YieldedShareBucket { none, underTenPercent, tenToFiftyPercent, overFiftyPercent };
// Kept as a table of its own because the two share enums are distinct types; a text changed in
// only one of them would make their tokens differ.
template <> struct EnumTokens<YieldedShareBucket> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "underTenPercent", "tenToFiftyPercent",
                                                            "overFiftyPercent"};
};

// A zero or negative length gives `underOneMinute`, as there is no case for "no session".
SessionLengthBucket sessionLengthBucket(TimeSpan length) noexcept;
/// No span gives `none`.
RecencyBucket recencyBucket(std::optional<TimeSpan> since) noexcept;
// A zero wait is `underOneSecond`; unlike recency, there is no case for a wait that did not
// happen.
WaitBucket waitBucket(TimeSpan wait) noexcept;
LinkSpeedBucket linkSpeedBucket(BitRate rate) noexcept;
LatencyBucket latencyBucket(TimeSpan latency) noexcept;
// Takes a whole number, so a caller with a fractional rate decides the rounding, which matters
// near an edge: 54.6 is `from45To55` when truncated and `atLeast55` when rounded.
FrameRateBucket frameRateBucket(std::int64_t framesPerSecond) noexcept;
// Zero and negative counts both give `none`.
FrameCountBucket frameCountBucket(std::int64_t count) noexcept;
PeerCountBucket peerCountBucket(std::int64_t count) noexcept;
// Expects plain bytes; 100'000'000 is the first value of `from100MegabytesTo1Gigabyte`.
ByteVolumeBucket byteVolumeBucket(std::int64_t bytes) noexcept;
ProbeDurationBucket probeDurationBucket(TimeSpan duration) noexcept;
/// `none` for a part that is not finite, a whole that is not above zero, or a ratio not above zero;
/// 10 % and 50 % both belong to the middle case.
ShareBucket shareBucket(double part, double of) noexcept;
/// `none` unless both counts are above zero; the percentage is truncated to a whole number before
/// it is compared (so 50.9 % is still the middle case), and is exact for every count.
YieldedShareBucket yieldedShareBucket(std::int64_t yielded, std::int64_t of) noexcept;

// Each enum declared here has its matching definition line at the end of the source file, so a new
// one needs both.
OV_DECLARE_STORED_ENUM(SessionLengthBucket);
OV_DECLARE_STORED_ENUM(RecencyBucket);
OV_DECLARE_STORED_ENUM(WaitBucket);
OV_DECLARE_STORED_ENUM(LinkSpeedBucket);
OV_DECLARE_STORED_ENUM(LatencyBucket);
OV_DECLARE_STORED_ENUM(FrameRateBucket);
OV_DECLARE_STORED_ENUM(FrameCountBucket);
OV_DECLARE_STORED_ENUM(PeerCountBucket);
OV_DECLARE_STORED_ENUM(ByteVolumeBucket);
OV_DECLARE_STORED_ENUM(ProbeDurationBucket);
OV_DECLARE_STORED_ENUM(ShareBucket);
OV_DECLARE_STORED_ENUM(YieldedShareBucket);

} // namespace ov

// These stand outside `ov` because a specialization of `std::hash` cannot be declared inside an
// unrelated namespace. The standard library already hashes enums by itself, so an enum left out of
// this list would still compile as a key, but with the default hash in place of `TokenHash`.
template <> struct std::hash<ov::SessionLengthBucket> : ov::TokenHash<ov::SessionLengthBucket> {};
template <> struct std::hash<ov::RecencyBucket> : ov::TokenHash<ov::RecencyBucket> {};
template <> struct std::hash<ov::WaitBucket> : ov::TokenHash<ov::WaitBucket> {};
template <> struct std::hash<ov::LinkSpeedBucket> : ov::TokenHash<ov::LinkSpeedBucket> {};
template <> struct std::hash<ov::LatencyBucket> : ov::TokenHash<ov::LatencyBucket> {};
template <> struct std::hash<ov::FrameRateBucket> : ov::TokenHash<ov::FrameRateBucket> {};
template <> struct std::hash<ov::FrameCountBucket> : ov::TokenHash<ov::FrameCountBucket> {};
template <> struct std::hash<ov::PeerCountBucket> : ov::TokenHash<ov::PeerCountBucket> {};
template <> struct std::hash<ov::ByteVolumeBucket> : ov::TokenHash<ov::ByteVolumeBucket> {};
template <> struct std::hash<ov::ProbeDurationBucket> : ov::TokenHash<ov::ProbeDurationBucket> {};
template <> struct std::hash<ov::ShareBucket> : ov::TokenHash<ov::ShareBucket> {};
template <> struct std::hash<ov::YieldedShareBucket> : ov::TokenHash<ov::YieldedShareBucket> {};
