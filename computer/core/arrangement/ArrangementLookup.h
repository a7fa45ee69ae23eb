#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"
#include "core/desktop/DesktopGeometry.h"

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ov::computer {

/// Where a tested rectangle touches a neighbour: on which side of the neighbour it lies and how
/// long the common stretch of the touching edges is (0 for a corner).
struct DisplayContact {
    DesktopRect neighbour;
    DisplaySide side = DisplaySide::left;
    std::int64_t sharedLength = 0;

    friend bool operator==(const DisplayContact&, const DisplayContact&) = default;
};

/// How a position for a remembered place was found.
struct PlacementBasis {
    enum class Kind : std::uint8_t { besideMainDisplay, besideNeighbour, sameSize };
    Kind kind = Kind::sameSize;
    /// The side, for the two kinds beside a display.
    DisplaySide side = DisplaySide::left;

    static constexpr PlacementBasis besideMainDisplay(DisplaySide side) noexcept {
        return {Kind::besideMainDisplay, side};
    }
    static constexpr PlacementBasis besideNeighbour(DisplaySide side) noexcept { return {Kind::besideNeighbour, side}; }
    static constexpr PlacementBasis sameSize() noexcept { return {Kind::sameSize, DisplaySide::left}; }

    friend constexpr bool operator==(const PlacementBasis& a, const PlacementBasis& b) noexcept {
        return a.kind == b.kind && (a.kind == Kind::sameSize || a.side == b.side);
    }
};

/// A position for a remembered place, or why there is none.
struct ArrangementLookupResult {
    enum class Kind : std::uint8_t {
        position,
        noRecord,
        impossibleRecord,
        noNeighbour,
        occupied,
        occupiedByOurDisplay
    };
    Kind kind = Kind::noRecord;
    DesktopPoint point;
    PlacementBasis basis;

    static constexpr ArrangementLookupResult at(DesktopPoint point, PlacementBasis basis) noexcept {
        return {Kind::position, point, basis};
    }
    static constexpr ArrangementLookupResult of(Kind kind) noexcept { return {kind, {}, {}}; }

    /// The point of a position, none for every other result.
    constexpr std::optional<DesktopPoint> position() const noexcept {
        return kind == Kind::position ? std::optional<DesktopPoint>(point) : std::nullopt;
    }

    friend constexpr bool operator==(const ArrangementLookupResult& a, const ArrangementLookupResult& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::position || (a.point == b.point && a.basis == b.basis));
    }
};

/// The geometry that turns a remembered place, the intended size and the present arrangement into
/// a position beside the main display or a neighbour. Desktop points with y growing downwards;
/// every sum and difference saturates at the signed 64-bit limits.
namespace ArrangementLookup {

/// How far a position may overlap another display without counting as overlapping.
inline constexpr std::int64_t overlapMargin = 1;

/// A span on one axis.
struct AxisExtent {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/// The contacts of `a` with `b`, in the order left, right, above, below.
std::vector<DisplayContact> contacts(const DesktopRect& a, const DesktopRect& b);
/// The side of `a` relative to `b`: the preferred side when it touches there, else the first.
std::optional<DisplaySide> side(const DesktopRect& a, const DesktopRect& b, std::optional<DisplaySide> keeping);
/// The longest contact of `a` with any of the rectangles; beside-horizontally wins a tie with
/// above or below, otherwise the earliest stays.
std::optional<DisplayContact> strongestContact(const DesktopRect& a, std::span<const DesktopRect> among);
/// The saved start, slid just far enough to share as much edge with the neighbour as before.
std::int64_t crossAxisStart(AxisExtent saved, std::int64_t newLength, AxisExtent neighbour) noexcept;
DesktopPoint place(PointSize size, const DesktopRect& beside, DisplaySide side,
                   const DesktopRect& keepingContactOf) noexcept;
/// Empty, or overlapping the main display by more than the margin.
bool isImpossible(const ArrangementRecord& record, const DesktopRect& mainDisplay) noexcept;
ArrangementLookupResult position(const std::optional<ArrangementRecord>& record, PointSize size,
                                 const DesktopRect& mainDisplay, std::span<const ArrangedDisplay> otherDisplays);

} // namespace ArrangementLookup

} // namespace ov::computer

template <> struct std::hash<ov::computer::DisplayContact> {
    std::size_t operator()(const ov::computer::DisplayContact& c) const noexcept {
        return ov::hashValues(c.neighbour, c.side, c.sharedLength);
    }
};
template <> struct std::hash<ov::computer::PlacementBasis> {
    std::size_t operator()(const ov::computer::PlacementBasis& b) const noexcept {
        using Kind = ov::computer::PlacementBasis::Kind;
        return ov::hashValues(b.kind, b.kind == Kind::sameSize ? ov::DisplaySide::left : b.side);
    }
};
template <> struct std::hash<ov::computer::ArrangementLookupResult> {
    std::size_t operator()(const ov::computer::ArrangementLookupResult& r) const noexcept {
        using Kind = ov::computer::ArrangementLookupResult::Kind;
        if (r.kind != Kind::position) {
            return std::hash<int>{}(static_cast<int>(r.kind));
        }
        return ov::hashValues(r.kind, r.point, r.basis);
    }
};
