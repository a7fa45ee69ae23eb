/*
 * Works out where a display should go from the record of its earlier place. position() rejects
 * missing or impossible records, then takes the recorded origin if the size is unchanged, else a
 * spot beside the main display, else one beside the neighbour the old frame touched most.
 * Whichever candidate results is tested for overlap before it is returned. The functions keep no
 * state, and edge arithmetic saturates so that extreme coordinates cannot wrap around.
 */
#include "computer/core/arrangement/ArrangementLookup.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov::computer::ArrangementLookup {

namespace {

std::int64_t plus(std::int64_t a, std::int64_t b) noexcept {
    return addingSaturating(a, b);
}
std::int64_t minus(std::int64_t a, std::int64_t b) noexcept {
    return subtractingSaturating(a, b);
}

DesktopPoint placeOnAxis(bool horizontal, std::int64_t along, std::int64_t across) noexcept {
    return horizontal ? DesktopPoint{along, across} : DesktopPoint{across, along};
}

} // namespace

// Each contact names the side of b on which a lies: a.maxX() == b.origin.x means a is to the left.
// Edges must meet exactly, but a shared length of 0 is enough, so rectangles meeting at a corner
// yield two contacts.
std::vector<DisplayContact> contacts(const DesktopRect& a, const DesktopRect& b) {
    std::vector<DisplayContact> result;
    const auto vShared = minus(std::min(a.maxY(), b.maxY()), std::max(a.origin.y, b.origin.y));
    const auto hShared = minus(std::min(a.maxX(), b.maxX()), std::max(a.origin.x, b.origin.x));
    if (vShared >= 0) {
        if (a.maxX() == b.origin.x) {
            result.push_back({b, DisplaySide::left, vShared});
        }
        if (a.origin.x == b.maxX()) {
            result.push_back({b, DisplaySide::right, vShared});
        }
    }
    if (hShared >= 0) {
        if (a.maxY() == b.origin.y) {
            result.push_back({b, DisplaySide::above, hShared});
        }
        if (a.origin.y == b.maxY()) {
            result.push_back({b, DisplaySide::below, hShared});
        }
    }
    return result;
}

std::optional<DisplaySide> side(const DesktopRect& a, const DesktopRect& b, std::optional<DisplaySide> keeping) {
    const auto found = contacts(a, b);
    if (found.empty()) {
        return std::nullopt;
    }
    // A side the caller wants to keep wins while it still touches; otherwise the order in
    // contacts() decides, left and right before above and below.
    if (keeping && std::any_of(found.begin(), found.end(), [&](const auto& c) { return c.side == *keeping; })) {
        return keeping;
    }
    return found.front().side;
}

std::optional<DisplayContact> strongestContact(const DesktopRect& a, std::span<const DesktopRect> among) {
    std::optional<DisplayContact> best;
    for (const auto& neighbour : among) {
        for (const auto& contact : contacts(a, neighbour)) {
            // On equal lengths a horizontal contact replaces a vertical one; any other tie keeps
            // the one found first.
            if (!best || contact.sharedLength > best->sharedLength ||
                (contact.sharedLength == best->sharedLength && isBesideHorizontally(contact.side) &&
                 !isBesideHorizontally(best->side))) {
                best = contact;
            }
        }
    }
    return best;
}

// Moves the saved start as little as possible while keeping the old overlap with the neighbour,
// capped by both lengths. Saved -500 to 580 beside 0 to 1440 overlaps by 580; with a new length of
// 600 the range is -20 to 860, so the start becomes -20.
std::int64_t crossAxisStart(AxisExtent saved, std::int64_t newLength, AxisExtent neighbour) noexcept {
    const auto overlap = minus(std::min(saved.end, neighbour.end), std::max(saved.start, neighbour.start));
    const auto keep = std::min({std::max<std::int64_t>(0, overlap), newLength, minus(neighbour.end, neighbour.start)});
    const auto low = plus(minus(neighbour.start, newLength), keep);
    const auto high = minus(neighbour.end, keep);
    // std::clamp is undefined for an inverted range. As keep exceeds neither length, that can only
    // come from saturated arithmetic.
    if (high < low) {
        return saved.start;
    }
    return std::clamp(saved.start, low, high);
}

// Puts the new rectangle edge to edge with beside, and slides it along that edge according to the
// frame it replaces.
DesktopPoint place(PointSize size, const DesktopRect& beside, DisplaySide side,
                   const DesktopRect& keepingContactOf) noexcept {
    const auto& s = keepingContactOf;
    const auto& b = beside;
    switch (side) {
    case DisplaySide::left:
    case DisplaySide::right: {
        const auto x = side == DisplaySide::left ? minus(b.origin.x, size.width) : b.maxX();
        const auto y = crossAxisStart({s.origin.y, s.maxY()}, size.height, {b.origin.y, b.maxY()});
        return placeOnAxis(true, x, y);
    }
    case DisplaySide::above:
    case DisplaySide::below: {
        const auto y = side == DisplaySide::above ? minus(b.origin.y, size.height) : b.maxY();
        const auto x = crossAxisStart({s.origin.x, s.maxX()}, size.width, {b.origin.x, b.maxX()});
        return placeOnAxis(false, y, x);
    }
    }
    // Reached only by a value outside the four sides.
    return s.origin;
}

bool isImpossible(const ArrangementRecord& record, const DesktopRect& mainDisplay) noexcept {
    if (record.frame.size.width <= 0 || record.frame.size.height <= 0) {
        return true;
    }
    return mainDisplay.intersects(record.frame.insetBy(overlapMargin));
}

ArrangementLookupResult position(const std::optional<ArrangementRecord>& record, PointSize size,
                                 const DesktopRect& mainDisplay, std::span<const ArrangedDisplay> otherDisplays) {
    using Kind = ArrangementLookupResult::Kind;
    if (!record) {
        return ArrangementLookupResult::of(Kind::noRecord);
    }
    if (isImpossible(*record, mainDisplay)) {
        return ArrangementLookupResult::of(Kind::impossibleRecord);
    }
    const auto& frame = record->frame;
    DesktopPoint candidate;
    PlacementBasis basis;
    // An unchanged size needs no neighbour: the old origin is reused even if nothing touches it
    // now.
    if (frame.size == size) {
        candidate = frame.origin;
        basis = PlacementBasis::sameSize();
    } else if (const auto chosen = record->side ? record->side : side(frame, mainDisplay, std::nullopt)) {
        // A side stored in the record comes before the one computed from the old frame's contact
        // with the main display.
        candidate = place(size, mainDisplay, *chosen, frame);
        basis = PlacementBasis::besideMainDisplay(*chosen);
    } else {
        std::vector<DesktopRect> frames;
        frames.reserve(otherDisplays.size());
        for (const auto& other : otherDisplays) {
            frames.push_back(other.frame);
        }
        const auto contact = strongestContact(frame, frames);
        if (!contact) {
            return ArrangementLookupResult::of(Kind::noNeighbour);
        }
        candidate = place(size, contact->neighbour, contact->side, frame);
        basis = PlacementBasis::besideNeighbour(contact->side);
    }
    // The candidate gets the same inset as the recorded frame in isImpossible(), so both are held
    // to one tolerance.
    const auto tested = DesktopRect{candidate, size}.insetBy(overlapMargin);
    if (mainDisplay.intersects(tested)) {
        return ArrangementLookupResult::of(Kind::occupied);
    }
    bool overlapsAny = false;
    // Starts true but counts only once something overlaps. A single display that is not ours turns
    // the answer into occupied.
    bool overlapsOnlyOurs = true;
    for (const auto& other : otherDisplays) {
        if (other.frame.intersects(tested)) {
            overlapsAny = true;
            overlapsOnlyOurs = overlapsOnlyOurs && other.isOurs;
        }
    }
    if (!overlapsAny) {
        return ArrangementLookupResult::at(candidate, basis);
    }
    return ArrangementLookupResult::of(overlapsOnlyOurs ? Kind::occupiedByOurDisplay : Kind::occupied);
}

} // namespace ov::computer::ArrangementLookup
