#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace ov {

/// The margins after a refresh within which a handed-off picture may still be taken for it: before
/// `earliest` it surely is, from `latest` on it surely waits for the next refresh.
struct LatchEdge {
    TimeSpan earliest;
    TimeSpan latest;

    static const LatchEdge viewLink;
    static const LatchEdge coreVideoLink;

    bool operator==(const LatchEdge&) const = default;
};

/// A closed range of refresh numbers.
struct RefreshWindows {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const RefreshWindows&) const = default;
};

/// The display's refresh instants: refresh n is `refresh` + n × `period` (n may be negative). All
/// arithmetic saturates.
class RefreshGrid {
public:
    /// No grid for a period of 0 or less.
    static std::optional<RefreshGrid> make(MonotonicInstant refresh, TimeSpan period);

    MonotonicInstant refresh() const noexcept { return refresh_; }
    TimeSpan period() const noexcept { return period_; }

    /// The refresh numbers a picture handed off at `instant` may be taken for.
    RefreshWindows windows(MonotonicInstant instant, const LatchEdge& latch) const;
    MonotonicInstant opening(std::int64_t refreshNumber, const LatchEdge& latch) const;
    MonotonicInstant closing(std::int64_t refreshNumber, const LatchEdge& latch) const;
    /// The refresh at which a picture handed off at `instant` reaches the glass at the latest.
    MonotonicInstant glassRefresh(MonotonicInstant instant, const LatchEdge& latch) const;
    /// The first refresh strictly after `instant`.
    MonotonicInstant firstRefresh(MonotonicInstant instant) const;

    /// Floor of (instant − refresh) / period.
    std::int64_t refreshNumber(MonotonicInstant instant) const;
    MonotonicInstant refreshInstant(std::int64_t refreshNumber) const;

    bool operator==(const RefreshGrid&) const = default;

private:
    RefreshGrid(MonotonicInstant refresh, TimeSpan period) : refresh_(refresh), period_(period) {}
    MonotonicInstant refresh_;
    TimeSpan period_;
};

/// Decides whether a finished picture is handed off now or held a few milliseconds so that it
/// lands in a refresh window of its own: two pictures taken for one refresh mean the first is
/// never seen. Never holds a picture longer than `longestWait`.
class RefreshHandOffPlan {
public:
    static constexpr TimeSpan longestWait = TimeSpan::milliseconds(std::int64_t{6});

    struct Wait {
        MonotonicInstant until;
        bool operator==(const Wait&) const = default;
    };
    struct HandOff {
        bool operator==(const HandOff&) const = default;
    };
    using Step = std::variant<Wait, HandOff>;

    /// Does not change the plan. A wait until an instant already passed is due at once.
    Step step(MonotonicInstant now, const std::optional<RefreshGrid>& grid, const LatchEdge& latch) const;
    /// Records a hand-off; 1 when it may share a refresh window with the previous one, else 0.
    int handedOff(MonotonicInstant now, const std::optional<RefreshGrid>& grid, const LatchEdge& latch);
    void reset() noexcept { last_.reset(); }

    bool operator==(const RefreshHandOffPlan&) const = default;

private:
    struct LastHandOff {
        MonotonicInstant instant;
        bool sharesWindow = false;
        bool operator==(const LastHandOff&) const = default;
    };
    /// The refresh number the previous hand-off occupies, when it is recent enough to matter.
    std::optional<std::int64_t> previousOccupied(MonotonicInstant now, const RefreshGrid& grid,
                                                 const LatchEdge& latch) const;

    std::optional<LastHandOff> last_;

    friend struct std::hash<RefreshHandOffPlan>;
};

} // namespace ov

template <>
struct std::hash<ov::LatchEdge> {
    std::size_t operator()(const ov::LatchEdge& latch) const noexcept;
};
template <>
struct std::hash<ov::RefreshGrid> {
    std::size_t operator()(const ov::RefreshGrid& grid) const noexcept;
};
template <>
struct std::hash<ov::RefreshHandOffPlan> {
    std::size_t operator()(const ov::RefreshHandOffPlan& plan) const noexcept;
};
