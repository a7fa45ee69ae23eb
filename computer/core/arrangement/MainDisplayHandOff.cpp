/*
 * Moves the main role from one of our virtual displays to another display and later back, by
 * computing plans in which the display meant to be main sits at (0, 0). handOff opens the record
 * given_, handOffLanded confirms it with the origins then in force, and giveBack compares those
 * with the present ones before it returns the role. standIn works only while no such record is
 * open: it remembers in leftBehindMain_ a main display of ours that live does not list, and once
 * that number is gone it names the display now live for the same owner.
 */
#include "computer/core/arrangement/MainDisplayHandOff.h"

#include <algorithm>
#include <vector>

namespace ov::computer {

namespace {

using Kind = MainDisplayHandOff::Step::Kind;

// The result points into the caller's span, so it is valid only as long as that storage is.
const ArrangedDisplay* firstMain(std::span<const ArrangedDisplay> displays) {
    const auto found = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.isMain; });
    return found == displays.end() ? nullptr : &*found;
}

const ArrangedDisplay* numbered(std::span<const ArrangedDisplay> displays, SystemDisplayID id) {
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.display == id; });
    return found == displays.end() ? nullptr : &*found;
}

/// The centre in whole points, each half truncated toward zero, far from overflowing.
std::pair<double, double> centre(const DesktopRect& frame) {
    const auto x = DesktopArithmetic::sum(frame.origin.x, frame.size.width / 2);
    const auto y = DesktopArithmetic::sum(frame.origin.y, frame.size.height / 2);
    return {static_cast<double>(x), static_cast<double>(y)};
}

// Only comparisons are needed, so no root is taken; doubles keep the squares from overflowing an
// integer.
double squaredDistance(const DesktopRect& a, const DesktopRect& b) {
    const auto [ax, ay] = centre(a);
    const auto [bx, by] = centre(b);
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

} // namespace

OriginPlan MainDisplayHandOff::originsOf(std::span<const ArrangedDisplay> displays, DesktopPoint shiftedBy) {
    OriginPlan plan;
    // Inactive displays and followers get entries too, so comparing two such plans reveals any
    // display that was added, removed or moved.
    for (const auto& d : displays) {
        plan[d.display] = {DesktopArithmetic::difference(d.frame.origin.x, shiftedBy.x),
                           DesktopArithmetic::difference(d.frame.origin.y, shiftedBy.y)};
    }
    return plan;
}

MainDisplayHandOff::Step MainDisplayHandOff::handOff(std::span<const ArrangedDisplay> displays) {
    const auto* main = firstMain(displays);
    if (main == nullptr || !main->isOurs) {
        return Step::of(Kind::none);
    }
    std::vector<const ArrangedDisplay*> candidates;
    for (const auto& d : displays) {
        if (!d.isOurs && !d.isInMirrorSet) {
            candidates.push_back(&d);
        }
    }
    // This is checked before sleep: with no display to hand over to, the answer is none even if
    // the main display is inactive.
    if (candidates.empty()) {
        return Step::of(Kind::none);
    }
    if (!main->isActive) {
        return Step::of(Kind::displaysAsleep);
    }
    const ArrangedDisplay* target = nullptr;
    double best = 0;
    for (const auto* candidate : candidates) {
        if (!candidate->isActive) {
            continue;
        }
        const auto distance = squaredDistance(candidate->frame, main->frame);
        // The null test accepts the first active candidate whatever best holds. At equal distance
        // the lower number wins, so the order of the list does not matter.
        if (target == nullptr || distance < best || (distance == best && candidate->display < target->display)) {
            target = candidate;
            best = distance;
        }
    }
    if (target == nullptr) {
        return Step::of(Kind::displaysAsleep);
    }
    // The origins stay empty until handOffLanded fills them; giveBack treats a record without them
    // as a changed layout.
    given_ = Given{main->display, target->display, std::nullopt};
    return Step::arrange(originsOf(displays, target->frame.origin), target->display);
}

bool MainDisplayHandOff::handOffLanded(std::optional<std::span<const ArrangedDisplay>> displays) {
    if (!given_) {
        return false;
    }
    const auto* target = displays ? numbered(*displays, given_->to) : nullptr;
    if (target == nullptr || !target->isMain) {
        // Dropping the record makes a later giveBack return none and lets standIn work again.
        given_.reset();
        return false;
    }
    // Stores the origins as reported after the change, not those that were planned, because
    // giveBack compares them with reported ones.
    given_->origins = originsOf(*displays, {0, 0});
    return true;
}

MainDisplayHandOff::Step MainDisplayHandOff::giveBack(std::span<const ArrangedDisplay> displays) {
    if (!given_) {
        return Step::of(Kind::none);
    }
    const auto from = given_->from;
    const bool concernedAsleep = std::any_of(displays.begin(), displays.end(), [&](const auto& d) {
        return (d.isMain || d.display == from) && !d.isActive;
    });
    if (concernedAsleep) {
        // Returns before the record is touched, so giveBack can be called again later. Beyond this
        // point the record is used up whatever the outcome.
        return Step::of(Kind::displaysAsleep);
    }
    const auto former = std::move(*given_);
    given_.reset();
    // A single differing origin, or a display added or removed since, is enough to leave the
    // arrangement alone.
    if (!former.origins || originsOf(displays, {0, 0}) != *former.origins) {
        return Step::of(Kind::layoutChangedMeanwhile);
    }
    const auto* display = numbered(displays, from);
    if (display == nullptr || !display->isActive || display->isInMirrorSet) {
        return Step::of(Kind::layoutChangedMeanwhile);
    }
    return Step::arrange(originsOf(displays, display->frame.origin), from);
}

std::optional<SystemDisplayID> MainDisplayHandOff::standIn(std::span<const ArrangedDisplay> displays,
                                                           const LiveMap& live, bool waits) {
    if (given_) {
        return std::nullopt;
    }
    const auto* main = firstMain(displays);
    if (main == nullptr) {
        return std::nullopt;
    }
    if (leftBehindMain_ && numbered(displays, leftBehindMain_->display) == nullptr) {
        const auto owner = leftBehindMain_->owner;
        const auto successor = std::find_if(displays.begin(), displays.end(), [&](const auto& d) {
            const auto entry = live.find(d.display);
            return entry != live.end() && entry->second == owner;
        });
        // With no successor, or one that is already main, nothing is left to do and the record is
        // closed.
        if (successor == displays.end() || successor->isMain) {
            leftBehindMain_.reset();
            return std::nullopt;
        }
        // The record is kept here, so a later call can still name the successor. It is kept on the
        // return below as well, which repeats the same answer until the successor is main or gone.
        if (waits || !main->isActive || !successor->isActive) {
            return std::nullopt;
        }
        return successor->display;
    }
    // While the remembered display is still listed, the record is rebuilt on each call, so it
    // reflects the present main display and live map.
    leftBehindMain_.reset();
    if (main->isOurs && !live.contains(main->display) && main->identity) {
        std::vector<InstallationID> installations;
        installations.reserve(live.size());
        for (const auto& [id, installation] : live) {
            installations.push_back(installation);
        }
        if (const auto owner = main->identity->installation(installations)) {
            leftBehindMain_ = LeftBehind{main->display, *owner};
        }
    }
    return std::nullopt;
}

bool MainDisplayHandOff::awaitsHandBack(std::span<const ArrangedDisplay> displays) const {
    // Says only that the remembered display is gone; whether its owner has a successor is for
    // standIn to find out.
    return leftBehindMain_ && numbered(displays, leftBehindMain_->display) == nullptr;
}

std::optional<OriginPlan> MainDisplayHandOff::makingMain(SystemDisplayID display,
                                                         std::span<const ArrangedDisplay> displays) {
    const auto* found = numbered(displays, display);
    // A display that is already main needs no plan, and an inactive or mirrored one is not made
    // main.
    if (found == nullptr || found->isMain || !found->isActive || found->isInMirrorSet) {
        return std::nullopt;
    }
    const auto* main = firstMain(displays);
    if (main == nullptr || !main->isActive) {
        return std::nullopt;
    }
    return originsOf(displays, found->frame.origin);
}

} // namespace ov::computer
