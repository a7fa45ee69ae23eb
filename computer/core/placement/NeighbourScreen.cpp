#include "computer/core/placement/NeighbourScreen.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov::computer::NeighbourScreen {

namespace {

struct Rank {
    bool overlaps = false;
    std::int64_t gap = 0;
    std::int64_t overlap = 0;
    std::int64_t distance = 0;
};

std::int64_t centreX(const DesktopRect& r) noexcept {
    return addingSaturating(r.origin.x, r.size.width / 2);
}
std::int64_t centreY(const DesktopRect& r) noexcept {
    return addingSaturating(r.origin.y, r.size.height / 2);
}
std::int64_t squared(std::int64_t value) noexcept {
    return multiplyingSaturating(value, value);
}

bool liesBeyond(const DesktopRect& c, const DesktopRect& f, MoveDirection toward) noexcept {
    switch (toward) {
    case MoveDirection::left:
        return c.maxX() <= addingSaturating(f.origin.x, edgeTolerance);
    case MoveDirection::right:
        return c.origin.x >= subtractingSaturating(f.maxX(), edgeTolerance);
    case MoveDirection::up:
        return c.maxY() <= addingSaturating(f.origin.y, edgeTolerance);
    case MoveDirection::down:
        return c.origin.y >= subtractingSaturating(f.maxY(), edgeTolerance);
    }
    return false;
}

Rank rank(const DesktopRect& c, const DesktopRect& f, MoveDirection toward) noexcept {
    std::int64_t gap = 0;
    std::int64_t overlap = 0;
    const bool across = toward == MoveDirection::left || toward == MoveDirection::right;
    switch (toward) {
    case MoveDirection::left:
        gap = subtractingSaturating(f.origin.x, c.maxX());
        break;
    case MoveDirection::right:
        gap = subtractingSaturating(c.origin.x, f.maxX());
        break;
    case MoveDirection::up:
        gap = subtractingSaturating(f.origin.y, c.maxY());
        break;
    case MoveDirection::down:
        gap = subtractingSaturating(c.origin.y, f.maxY());
        break;
    }
    if (across) {
        overlap = subtractingSaturating(std::min(f.maxY(), c.maxY()), std::max(f.origin.y, c.origin.y));
    } else {
        overlap = subtractingSaturating(std::min(f.maxX(), c.maxX()), std::max(f.origin.x, c.origin.x));
    }
    const auto distance = addingSaturating(squared(subtractingSaturating(centreX(c), centreX(f))),
                                           squared(subtractingSaturating(centreY(c), centreY(f))));
    return {overlap >= 0, std::max<std::int64_t>(gap, 0), overlap, distance};
}

bool isBetter(const Rank& candidate, const Rank& best) noexcept {
    if (candidate.overlaps != best.overlaps) {
        return candidate.overlaps;
    }
    if (candidate.gap != best.gap) {
        return candidate.gap < best.gap;
    }
    if (candidate.overlap != best.overlap) {
        return candidate.overlap > best.overlap;
    }
    return candidate.distance < best.distance;
}

} // namespace

std::optional<ScreenArea> next(const ScreenArea& from, MoveDirection toward, std::span<const ScreenArea> among) {
    const ScreenArea* best = nullptr;
    Rank bestRank;
    for (const auto& candidate : among) {
        if (candidate.display == from.display || !liesBeyond(candidate.frame, from.frame, toward)) {
            continue;
        }
        const auto candidateRank = rank(candidate.frame, from.frame, toward);
        if (best == nullptr || isBetter(candidateRank, bestRank)) {
            best = &candidate;
            bestRank = candidateRank;
        }
    }
    return best == nullptr ? std::nullopt : std::optional<ScreenArea>(*best);
}

} // namespace ov::computer::NeighbourScreen
