#pragma once

#include "core/common/HashCombine.h"
#include "core/input/CursorPath.h"
#include "core/input/CursorPlayoutClock.h"
#include "core/input/CursorPresence.h"
#include "core/input/CursorSample.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

struct CursorMotionPolicy {
    /// Coast over short stalls of the report stream and glide back onto the path after one.
    bool bridgesStalls = false;
    bool operator==(const CursorMotionPolicy&) const = default;
};

/// What to draw at one display refresh, and whether nothing will change until a new sample comes
/// (the caller may then stop refreshing).
struct CursorMotionFrame {
    CursorPresence presence;
    bool isAtRest = false;
    bool operator==(const CursorMotionFrame&) const = default;
};

/// Plays a computer's cursor reports out like a media stream: each report placed on the display's
/// clock, a short path of recent points, and at each refresh the point where the path was a small
/// self-adjusting delay ago. A frame never allocates; the path and clock are bounded inline.
class CursorMotionModel {
public:
    struct Glide {
        double offsetX = 0;
        double offsetY = 0;
        MonotonicInstant start;
        bool operator==(const Glide&) const = default;
    };

    static constexpr TimeSpan shortestDelay = TimeSpan(6'000'000);
    static constexpr TimeSpan longestDelayFloor = TimeSpan(17'000'000);
    static constexpr TimeSpan restAfterArrival = TimeSpan(100'000'000);
    static constexpr double smallestGlide = 0.0005;
    static constexpr std::int64_t fadeRefreshes = 3;
    static constexpr TimeSpan coastEase = TimeSpan(60'000'000);
    static constexpr TimeSpan coastHeld = TimeSpan(120'000'000);

    explicit CursorMotionModel(CursorMotionPolicy policy = {}) : policy_(policy) {}

    void receive(const CursorSample& sample);
    CursorMotionFrame frame(MonotonicInstant now, TimeSpan refreshPeriod);
    void reset() { *this = CursorMotionModel(policy_); }

    const CursorMotionPolicy& policy() const noexcept { return policy_; }
    const CursorPlayoutClock& clock() const noexcept { return clock_; }
    const std::optional<CursorPath>& path() const noexcept { return path_; }
    const CursorPresence& newestPresence() const noexcept { return newestPresence_; }
    const std::optional<MonotonicInstant>& newestArrival() const noexcept { return newestArrival_; }
    const std::optional<NormalizedPoint>& lastShown() const noexcept { return lastShown_; }
    bool isOffPath() const noexcept { return isOffPath_; }
    const std::optional<Glide>& glide() const noexcept { return glide_; }

    bool operator==(const CursorMotionModel&) const = default;

private:
    void startPath(const CursorSample& sample, NormalizedPoint point);
    NormalizedPoint beyondPathPoint(TimeSpan overrun, TimeSpan refreshPeriod) const;

    CursorMotionPolicy policy_;
    CursorPlayoutClock clock_;
    std::optional<CursorPath> path_;
    CursorPresence newestPresence_;
    std::optional<MonotonicInstant> newestArrival_;
    std::optional<NormalizedPoint> lastShown_;
    bool isOffPath_ = false;
    std::optional<Glide> glide_;
};

} // namespace ov

template <>
struct std::hash<ov::CursorMotionPolicy> {
    std::size_t operator()(const ov::CursorMotionPolicy& p) const noexcept { return std::hash<bool>{}(p.bridgesStalls); }
};
template <>
struct std::hash<ov::CursorMotionFrame> {
    std::size_t operator()(const ov::CursorMotionFrame& f) const noexcept {
        return ov::hashValues(f.presence, f.isAtRest);
    }
};
