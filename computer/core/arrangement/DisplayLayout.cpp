/*
 * Answers questions about one snapshot of the displays and computes mirror sets and origin plans
 * from it, leaving the snapshot unchanged. plannedMirrorSets sorts the wanted displays by peer,
 * joins them into groups with mirrorGroups, lets groupMaster pick each master and then drops
 * followers whose capture state does not qualify. ownScreenSet and ownScreenFold take their
 * members from the same helper and differ in how the leader is found. Origin plans are moved by
 * subtracting one corner from every entry, which puts the display at that corner on (0, 0).
 */
#include "computer/core/arrangement/DisplayLayout.h"

#include <algorithm>
#include <map>

namespace ov::computer {

DisplayIDSet MirrorSet::members() const {
    auto result = followers;
    result.insert(master);
    return result;
}

bool MirrorSet::shares(const DisplayIDSet& numbers) const {
    if (numbers.contains(master)) {
        return true;
    }
    return std::any_of(followers.begin(), followers.end(), [&](auto id) { return numbers.contains(id); });
}

std::vector<ArrangedDisplay> DisplayLayout::physicalScreens() const {
    std::vector<ArrangedDisplay> result;
    for (const auto& d : displays) {
        if (d.isOnline && !d.isOurs) {
            result.push_back(d);
        }
    }
    return result;
}

std::optional<ArrangedDisplay> DisplayLayout::chosenScreen(const MirrorMember& member) const {
    const auto* screen = std::get_if<MirrorMember::Screen>(&member.member);
    if (screen == nullptr) {
        return std::nullopt;
    }
    for (const auto& d : displays) {
        // A screen that is offline does not match even when its UUID does, so mirroringScreen then
        // falls back to another physical screen.
        if (d.isOnline && !d.isOurs && d.uuid == screen->uuid) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<ArrangedDisplay> DisplayLayout::mirroringScreen(const MirrorMember& member) const {
    if (auto chosen = chosenScreen(member)) {
        return chosen;
    }
    const auto screens = physicalScreens();
    if (screens.empty()) {
        return std::nullopt;
    }
    for (const auto& d : screens) {
        if (d.isBuiltIn) {
            return d;
        }
    }
    for (const auto& d : screens) {
        if (d.isMain) {
            return d;
        }
    }
    return screens.front();
}

std::vector<MirrorSet> DisplayLayout::mirrorSets() const {
    // An ordered map sorts the sets by master number as it collects them.
    std::map<SystemDisplayID, DisplayIDSet> followersByMaster;
    for (const auto& d : displays) {
        // The master is taken from the follower's own report and is not looked up in the layout,
        // so a set can name a master that is not listed here.
        if (d.isOnline && d.mirrors) {
            followersByMaster[*d.mirrors].insert(d.display);
        }
    }
    std::vector<MirrorSet> result;
    result.reserve(followersByMaster.size());
    for (auto& [master, followers] : followersByMaster) {
        result.push_back({master, std::move(followers)});
    }
    return result;
}

// An inactive display counts only when it is in no mirror set, and one reported asleep counts only
// when it mirrors nothing. A follower that is inactive and asleep is therefore passed over, while
// the sleeping master of the same set makes the result true.
bool DisplayLayout::hasDisplayAsleep() const {
    return std::any_of(displays.begin(), displays.end(), [](const auto& d) {
        return d.isOnline && ((!d.isActive && !d.isInMirrorSet) || (d.isAsleep && !d.mirrors));
    });
}

namespace {

using PeerMap = std::unordered_map<InstallationID, SystemDisplayID>;

bool intersects(const DisplayIDSet& a, const DisplayIDSet& b) {
    return std::any_of(a.begin(), a.end(), [&](auto id) { return b.contains(id); });
}

// This order decides which display comes first wherever several would do, in particular whose
// preference for a master wins. The sort is stable, so entries with the same peer keep the order
// in which they were passed in.
std::vector<MirroredDisplay> sortedByPeer(std::span<const MirroredDisplay> mirrored) {
    std::vector<MirroredDisplay> sorted(mirrored.begin(), mirrored.end());
    // UUID bytes compared from first to last order like the canonical upper-case text.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.peer.uuid() < b.peer.uuid(); });
    return sorted;
}

/// The groups of displays that mirror one another: each mirrored display joined with what it is
/// shown on (another computer's display, or a screen mirrored), groups that share a display merged.
std::vector<DisplayIDSet> mirrorGroups(const DisplayLayout& layout, const std::vector<MirroredDisplay>& sorted,
                                       const PeerMap& peers) {
    std::vector<DisplayIDSet> groups;
    for (const auto& m : sorted) {
        std::optional<SystemDisplayID> partner;
        if (const auto* named = std::get_if<MirrorMember::Display>(&m.shownOn.member)) {
            const auto found = peers.find(named->installation);
            // A display that names its own peer would be paired with itself, so it gets no
            // partner.
            if (found != peers.end() && found->second != m.display) {
                partner = found->second;
            }
        } else if (const auto screen = layout.mirroringScreen(m.shownOn)) {
            partner = screen->display;
        }
        if (!partner) {
            // Without a partner the display starts no group, but it can still enter one as the
            // partner of another display.
            continue;
        }
        // The new pair absorbs every group it touches: with groups {1, 2} and {3, 4}, the pair {2,
        // 3} leaves the single group {1, 2, 3, 4}. One pass is enough because the existing groups
        // are disjoint, so a group that misses the pair cannot overlap one that was absorbed.
        DisplayIDSet joined{m.display, *partner};
        std::vector<DisplayIDSet> kept;
        kept.reserve(groups.size() + 1);
        for (auto& group : groups) {
            if (intersects(group, joined)) {
                joined.insert(group.begin(), group.end());
            } else {
                kept.push_back(std::move(group));
            }
        }
        kept.push_back(std::move(joined));
        groups = std::move(kept);
    }
    return groups;
}

/// The display a member names (another computer's, or the screen chosen), when it lies in `group`.
std::optional<SystemDisplayID> namedInGroup(const DisplayLayout& layout, const PeerMap& peers, const MirrorMember& member,
                                            const DisplayIDSet& group) {
    std::optional<SystemDisplayID> named;
    if (const auto* display = std::get_if<MirrorMember::Display>(&member.member)) {
        if (const auto found = peers.find(display->installation); found != peers.end()) {
            named = found->second;
        }
    } else if (std::holds_alternative<MirrorMember::Screen>(member.member)) {
        // This asks for the chosen screen without the fallback of mirroringScreen: a preference
        // for a screen that is not there counts as no preference, instead of passing to some other
        // screen.
        if (const auto screen = layout.chosenScreen(member)) {
            named = screen->display;
        }
    }
    return named && group.contains(*named) ? named : std::nullopt;
}

/// The group's master: what its members are optimised for (the held set's members asked first);
/// else the held set's master; else, for a held set, the lowest display of the group that is no
/// mirrored member; else the first member.
SystemDisplayID groupMaster(const DisplayLayout& layout, const PeerMap& peers, const DisplayIDSet& group,
                            const std::vector<const MirroredDisplay*>& members, const MirrorSet* heldSet,
                            const DisplayIDSet& heldMembers) {
    std::vector<const MirroredDisplay*> candidates;
    for (const auto* m : members) {
        if (heldMembers.contains(m->display)) {
            candidates.push_back(m);
        }
    }
    // Held members appear a second time here. The repeat cannot change the result, because a
    // member that names a master ends the search at its first appearance.
    candidates.insert(candidates.end(), members.begin(), members.end());
    for (const auto* m : candidates) {
        if (const auto named = namedInGroup(layout, peers, m->optimizedFor, group)) {
            return *named;
        }
    }
    if (heldSet && group.contains(heldSet->master)) {
        return heldSet->master;
    }
    if (heldSet) {
        std::optional<SystemDisplayID> lowest;
        for (const auto id : group) {
            const bool isMember = std::any_of(members.begin(), members.end(), [&](const auto* m) { return m->display == id; });
            // The minimum is tracked by hand so that the choice does not depend on the order in
            // which the set is iterated.
            if (!isMember && (!lowest || id < *lowest)) {
                lowest = id;
            }
        }
        if (lowest) {
            return *lowest;
        }
    }
    // Needs a non-empty member list, which plannedMirrorSets checks before calling.
    return members.front()->display;
}

} // namespace

std::vector<MirrorSet> DisplayLayout::plannedMirrorSets(std::span<const MirroredDisplay> mirrored,
                                                        std::span<const MirrorSet> held) const {
    const auto sorted = sortedByPeer(mirrored);
    PeerMap peers;
    for (const auto& m : sorted) {
        // When a peer occurs more than once, the first display in sorted order stands for it and
        // later ones are ignored here.
        peers.try_emplace(m.peer, m.display);
    }
    std::vector<MirrorSet> planned;
    for (const auto& group : mirrorGroups(*this, sorted, peers)) {
        std::vector<const MirroredDisplay*> members;
        for (const auto& m : sorted) {
            if (group.contains(m.display)) {
                // The pointers refer into sorted, which must stay unmodified while they are in
                // use.
                members.push_back(&m);
            }
        }
        if (members.empty()) {
            continue;
        }
        const MirrorSet* heldSet = nullptr;
        // If several held sets touch the group, the first in the caller's order is the one
        // considered; the others influence neither the master nor the capture rule below.
        for (const auto& set : held) {
            if (set.shares(group)) {
                heldSet = &set;
                break;
            }
        }
        const auto heldMembers = heldSet ? heldSet->members() : DisplayIDSet{};
        const auto master = groupMaster(*this, peers, group, members, heldSet, heldMembers);
        DisplayIDSet followers = group;
        followers.erase(master);
        for (const auto* m : members) {
            // A requested capture keeps a display out even if it is in the held set, an idle one
            // stays only if it is already held, and a running one stays. The master is exempt,
            // since only followers are erased. In the group {5, 9, 12} with master 5, where 9 is
            // requested and 12 is running, the followers become {12}.
            const bool excluded = m->capture == DisplayCapture::requested ||
                                  (m->capture == DisplayCapture::idle && !heldMembers.contains(m->display));
            if (excluded) {
                followers.erase(m->display);
            }
        }
        // A master left without followers is no mirror set, so the group is dropped.
        if (!followers.empty()) {
            planned.push_back({master, std::move(followers)});
        }
    }
    // Groups come out in the order in which they were merged, so the promised order by master has
    // to be made here. No two sets share a master, because the groups are disjoint.
    std::stable_sort(planned.begin(), planned.end(), [](const auto& a, const auto& b) { return a.master < b.master; });
    return planned;
}

DisplayIDSet DisplayLayout::ownScreenMembers(std::span<const MirroredDisplay> mirrored,
                                             std::span<const MirrorSet> held) const {
    DisplayIDSet takingPart;
    for (const auto& m : mirrored) {
        const bool inHeld = std::any_of(held.begin(), held.end(), [&](const auto& set) {
            return set.master == m.display || set.followers.contains(m.display);
        });
        // A running capture takes part in any case, an idle one only while it is already in a held
        // set, and a requested one not at all.
        if (m.capture == DisplayCapture::running || (m.capture == DisplayCapture::idle && inHeld)) {
            takingPart.insert(m.display);
        }
    }
    DisplayIDSet result;
    for (const auto& d : displays) {
        // Physical screens need only be online. Ours must also take part, and one that takes part
        // but is offline is left out.
        if (d.isOnline && (!d.isOurs || takingPart.contains(d.display))) {
            result.insert(d.display);
        }
    }
    return result;
}

std::optional<MirrorSet> DisplayLayout::ownScreenSet(SystemDisplayID leading, std::span<const MirroredDisplay> mirrored,
                                                     std::span<const MirrorSet> held) const {
    auto followers = ownScreenMembers(mirrored, held);
    // leading is not required to be a member: if it is not, the erase does nothing and it still
    // becomes the master of the returned set.
    followers.erase(leading);
    if (followers.empty()) {
        return std::nullopt;
    }
    return MirrorSet{leading, std::move(followers)};
}

std::optional<MirrorSet> DisplayLayout::ownScreenFold(std::span<const MirroredDisplay> mirrored,
                                                      std::span<const MirrorSet> held) const {
    const auto members = ownScreenMembers(mirrored, held);
    std::vector<const ArrangedDisplay*> candidates;
    for (const auto& d : displays) {
        if (members.contains(d.display)) {
            candidates.push_back(&d);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Sorting by number makes each pick below return the lowest-numbered match. mirroringScreen
    // also prefers built-in, then main, but takes the first match in layout order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto* a, const auto* b) { return a->display < b->display; });
    const auto pick = [&](auto predicate) -> const ArrangedDisplay* {
        const auto found = std::find_if(candidates.begin(), candidates.end(), predicate);
        return found == candidates.end() ? nullptr : *found;
    };
    const auto* leader = pick([](const auto* d) { return d->isBuiltIn; });
    if (leader == nullptr) {
        leader = pick([](const auto* d) { return d->isMain; });
    }
    if (leader == nullptr) {
        leader = candidates.front();
    }
    auto followers = members;
    followers.erase(leader->display);
    // A single member has nothing to mirror it, so there is no set to form.
    if (followers.empty()) {
        return std::nullopt;
    }
    return MirrorSet{leader->display, std::move(followers)};
}

std::optional<MirroredDisplay> DisplayLayout::lender(std::span<const MirroredDisplay> among,
                                                     const DisplayIDSet& excluding) const {
    DisplayIDSet online;
    std::optional<SystemDisplayID> mainNumber;
    for (const auto& d : displays) {
        if (d.isOnline) {
            online.insert(d.display);
            if (d.isMain && !mainNumber) {
                mainNumber = d.display;
            }
        }
    }
    std::vector<MirroredDisplay> candidates;
    for (const auto& m : among) {
        // A requested capture qualifies as well as a running one; only idle displays are refused.
        if (m.capture != DisplayCapture::idle && !excluding.contains(m.display) && online.contains(m.display)) {
            candidates.push_back(m);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.display < b.display; });
    for (const auto& m : candidates) {
        // With no online main display mainNumber is empty and matches nothing, so the lowest
        // number wins. For candidates 4 and 7 the result is 7 if 7 is main, and 4 if the main
        // display is neither.
        if (m.display == mainNumber) {
            return m;
        }
    }
    return candidates.front();
}

namespace {
DesktopPoint minus(DesktopPoint a, DesktopPoint b) noexcept {
    return {DesktopArithmetic::difference(a.x, b.x), DesktopArithmetic::difference(a.y, b.y)};
}
DesktopPoint plus(DesktopPoint a, DesktopPoint b) noexcept {
    return {DesktopArithmetic::sum(a.x, b.x), DesktopArithmetic::sum(a.y, b.y)};
}
// Works on its own copy, so the caller's plan stays as it was. Shifting by (1920, 0) turns (1920,
// 0) into (0, 0) and (0, 0) into (-1920, 0).
OriginPlan shifted(OriginPlan plan, DesktopPoint by) {
    for (auto& [id, origin] : plan) {
        origin = minus(origin, by);
    }
    return plan;
}
} // namespace

OriginPlan DisplayLayout::origins() const {
    OriginPlan plan;
    for (const auto& d : displays) {
        // Followers and inactive displays get no entry, so code that looks up a number in this
        // plan must allow for its absence.
        if (d.isActive && !d.mirrors) {
            plan.emplace(d.display, d.frame.origin);
        }
    }
    return plan;
}

OriginPlan DisplayLayout::origins(SystemDisplayID makingMain) const {
    const auto found =
        std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.display == makingMain; });
    if (found == displays.end()) {
        return {};
    }
    // The display may itself be a follower or inactive: its corner still serves as the zero point,
    // although the resulting plan has no entry for it.
    return shifted(origins(), found->frame.origin);
}

OriginPlan DisplayLayout::origins(const OriginPlan& restoring, const MirrorSet& around) const {
    const auto members = around.members();
    for (const auto& d : displays) {
        if (!d.isMain || !members.contains(d.display)) {
            continue;
        }
        const auto master = restoring.find(around.master);
        // If the plan does not know the master there is no corner to shift by, and the plan is
        // returned as it is.
        return master == restoring.end() ? restoring : shifted(restoring, master->second);
    }
    return restoring;
}

OriginPlan DisplayLayout::origins(const OriginPlan& planned, const OriginPlan& keepingMovesSince,
                                  const MirrorSet& around) const {
    const auto live = origins();
    const auto liveMaster = live.find(around.master);
    const auto plannedMaster = planned.find(around.master);
    // The master is the reference point in both plans; without either corner no relative place can
    // be worked out.
    if (liveMaster == live.end() || plannedMaster == planned.end()) {
        return planned;
    }
    const auto members = around.members();
    auto result = planned;
    for (const auto& [id, liveOrigin] : live) {
        const auto baseline = keepingMovesSince.find(id);
        const auto entry = result.find(id);
        // The planned origin stands for members of the set, for displays without a baseline and
        // for those still at their baseline. A live display missing from the plan is not added.
        if (members.contains(id) || entry == result.end() || baseline == keepingMovesSince.end() ||
            baseline->second == liveOrigin) {
            continue;
        }
        // The offset from the live master is carried over to the planned master. With the live
        // master at (0, 0), the planned one at (100, 0) and a display moved to (0, 900), the new
        // origin is (100, 900).
        entry->second = plus(minus(liveOrigin, liveMaster->second), plannedMaster->second);
    }
    return result;
}

} // namespace ov::computer
