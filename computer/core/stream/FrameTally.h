/*
 * Holds one window's frame counters as a plain value that can be compared and hashed. Callers
 * raise a counter by passing it to `count`, and totals are added with the same saturation.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/time/Saturating.h"

#include <cstdint>
#include <functional>

namespace ov {

/// What happened to the captured frames of one reporting window. Both frame admissions count into it.
struct FrameTally {
    std::int64_t captured = 0;
    std::int64_t admittedAtOnce = 0;
    std::int64_t admittedAfterWaiting = 0;
    std::int64_t admittedReplays = 0;
    std::int64_t lost = 0;
    std::int64_t lostWaitingForLink = 0;
    std::int64_t supersededWhileHeld = 0;
    std::int64_t encoderBusySkips = 0;
    std::int64_t linkBusySkips = 0;
    std::int64_t encodeHeldSkips = 0;
    std::int64_t rateLimitSkips = 0;
    std::int64_t staleDiscards = 0;
    std::int64_t discardedEncodes = 0;
    std::int64_t deliveredAsTiles = 0;
    std::int64_t unchangedFrames = 0;

    // Sums the three ways a frame gets admitted; the other counters do not enter the total.
    std::int64_t framesAdmitted() const noexcept {
        return addingSaturating(addingSaturating(admittedAtOnce, admittedAfterWaiting), admittedReplays);
    }
    // Leaves this tally untouched and answers a copy, so unchanged frames counted elsewhere can be
    // merged in for a report without being counted twice later.
    FrameTally adding(std::int64_t moreUnchangedFrames) const noexcept {
        FrameTally copy = *this;
        copy.unchangedFrames = addingSaturating(copy.unchangedFrames, moreUnchangedFrames);
        return copy;
    }
    /// Counters saturate, so a window that runs for ever never wraps.
    static void count(std::int64_t& counter) noexcept { counter = addingSaturating(counter, std::int64_t{1}); }

    friend bool operator==(const FrameTally&, const FrameTally&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FrameTally> {
    // The list is kept by hand while equality is defaulted, so a new counter has to be added here
    // to take part in the hash.
    std::size_t operator()(const ov::FrameTally& t) const noexcept {
        return ov::hashValues(t.captured, t.admittedAtOnce, t.admittedAfterWaiting, t.admittedReplays, t.lost,
                              t.lostWaitingForLink, t.supersededWhileHeld, t.encoderBusySkips, t.linkBusySkips,
                              t.encodeHeldSkips, t.rateLimitSkips, t.staleDiscards, t.discardedEncodes,
                              t.deliveredAsTiles, t.unchangedFrames);
    }
};
