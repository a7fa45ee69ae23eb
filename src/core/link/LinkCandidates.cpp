/*
 * Works out which link kinds are worth trying and in what order, from preferences, past
 * measurements and recent failures. A base order is built and filtered by the preferences, and
 * LinkRanking then rearranges such a list by the quality levels and failures held in
 * PathMeasurements. Failures carry an instant but count until forgivingFailures drops them, so a
 * ranking that should ignore expired ones needs the copy it returns. The age of a measurement
 * matters to the reuse checks, not to the ranking.
 */
#include "core/link/LinkCandidates.h"

#include "core/quality/QualityPolicy.h"

#include <algorithm>
#include <cmath>

namespace ov {

bool isReusable(const LinkMeasurement& measurement, WallClockDate date, std::optional<BitRate> negotiatedSpeed) noexcept {
    const double age = date.secondsSince(measurement.measuredAt);
    // The range test is negated as a whole because a NaN age fails both comparisons. An age of
    // exactly 86,400 s is already too old.
    if (!(age >= 0.0 && age < 86'400.0)) { // NaN fails too
        return false;
    }
    // Without a recorded speed there is nothing to compare, so age alone decides here.
    if (measurement.link != LinkKind::thunderbolt || !measurement.negotiatedSpeed) {
        return true;
    }
    // Both sides are optionals and the recorded one is set here, so an unknown current speed
    // compares unequal and the measurement is not reused.
    return negotiatedSpeed == measurement.negotiatedSpeed;
}

const LinkMeasurement* PathMeasurements::result(LinkKind kind) const noexcept {
    const auto found = std::find_if(results.begin(), results.end(), [&](const LinkMeasurement& m) { return m.link == kind; });
    return found == results.end() ? nullptr : &*found;
}

// Takes a measurement of any age, unlike reusableLevel.
std::optional<QualityLevel> PathMeasurements::level(LinkKind kind) const noexcept {
    const auto* measurement = result(kind);
    if (measurement == nullptr) {
        return std::nullopt;
    }
    return QualityPolicy::rankingLevel(*measurement, panel);
}

std::optional<QualityLevel> PathMeasurements::reusableLevel(LinkKind kind, WallClockDate date,
                                                            std::optional<BitRate> negotiatedSpeed) const noexcept {
    const auto* measurement = result(kind);
    if (measurement == nullptr || !isReusable(*measurement, date, negotiatedSpeed)) {
        return std::nullopt;
    }
    return QualityPolicy::rankingLevel(*measurement, panel);
}

std::optional<LinkKind> PathMeasurements::lastMeasuredLink() const noexcept {
    const LinkMeasurement* newest = nullptr;
    for (const auto& measurement : results) {
        // The strict comparison is what keeps the earlier entry when two dates are equal.
        if (newest == nullptr || measurement.measuredAt > newest->measuredAt) {
            newest = &measurement;
        }
    }
    return newest == nullptr ? std::nullopt : std::optional(newest->link);
}

PathMeasurements PathMeasurements::forgivingFailures(const std::vector<LinkInterface>& interfaces,
                                                     MonotonicInstant now) const {
    PathMeasurements copy = *this;
    std::erase_if(copy.failed, [&](const auto& entry) {
        const LinkKind kind = entry.first; // a plain variable: clang 14 cannot capture bindings
        const MonotonicInstant failedAt = entry.second;
        // The end is exclusive: a failure at 100 s still holds at 109 s and is dropped at 110 s.
        const bool recent = now < failedAt + forgiveness;
        const bool sighted = std::any_of(interfaces.begin(), interfaces.end(),
                                         [&](const LinkInterface& i) { return i.isLive && i.kind == kind; });
        return !(recent && sighted);
    });
    return copy;
}

// Looks at time only. The instant may already have passed, and forgivingFailures can drop a
// failure sooner when its interface goes away. Failures at 3 s and 7 s give 13 s.
std::optional<MonotonicInstant> PathMeasurements::nextForgiveness() const noexcept {
    std::optional<MonotonicInstant> earliest;
    for (const auto& [kind, failedAt] : failed) {
        const auto forgivenAt = failedAt + forgiveness;
        if (!earliest || forgivenAt < *earliest) {
            earliest = forgivenAt;
        }
    }
    return earliest;
}

bool LinkPreferences::permits(LinkKind kind) const noexcept {
    if (isThunderboltOnly) {
        return kind == LinkKind::thunderbolt;
    }
    // These two are allowed even without network mode, so this test has to come before that one.
    if (kind == LinkKind::usbNetwork || kind == LinkKind::thunderbolt) {
        return true;
    }
    if (allowsNetworkMode) {
        return kind != LinkKind::unknown;
    }
    return kind == LinkKind::deviceCable;
}

std::vector<LinkKind> LinkPreferences::candidateOrder() const {
    using K = LinkKind;
    std::vector<LinkKind> order = prefersThunderbolt ? std::vector{K::thunderbolt, K::deviceCable, K::ethernet, K::usbNetwork, K::wifi}
                                                     : std::vector{K::deviceCable, K::ethernet, K::wifi, K::thunderbolt, K::usbNetwork};
    if (const auto preferred = linkKind(preferredClass)) {
        // Erasing first keeps each kind in the list once. With Thunderbolt preferred and wifi as
        // the preferred kind, the order becomes wifi, thunderbolt, deviceCable, ethernet,
        // usbNetwork.
        std::erase(order, *preferred);
        order.insert(order.begin(), *preferred);
    }
    // Filtering after the insertion means that a preferred kind which is not permitted drops out
    // again.
    std::erase_if(order, [&](LinkKind kind) { return !permits(kind); });
    if (preferredClass == PreferredLinkClass::network) {
        std::erase_if(order, [](LinkKind kind) { return kind == K::thunderbolt || kind == K::usbNetwork; });
    }
    return order;
}

// Expects each kind at most once, since a repeated best kind would be merged into one entry. For
// thunderbolt at level 1, deviceCable unmeasured, ethernet at 3 and wifi at 2, the result is
// ethernet, thunderbolt, wifi, deviceCable.
std::vector<LinkKind> LinkRanking::ordered(const std::vector<LinkKind>& kinds, const PathMeasurements& measurements,
                                           const LinkPreferences& preferences) {
    if (!preferences.ranksByMeasurement()) {
        return kinds;
    }
    std::vector<LinkKind> remaining;
    std::vector<LinkKind> failedKinds;
    for (const auto kind : kinds) {
        (measurements.hasFailed(kind) ? failedKinds : remaining).push_back(kind);
    }
    std::map<LinkKind, QualityLevel> levels;
    for (const auto kind : remaining) {
        if (const auto level = measurements.level(kind)) {
            levels.emplace(kind, *level);
        }
    }
    if (!levels.empty()) {
        QualityLevel best = levels.begin()->second;
        for (const auto& [kind, level] : levels) {
            best = std::max(best, level);
        }
        // The search cannot miss, because the levels were collected from this same list. Among
        // equal best levels the first in order wins.
        const auto bestKind = *std::find_if(remaining.begin(), remaining.end(), [&](LinkKind kind) {
            const auto found = levels.find(kind);
            return found != levels.end() && found->second == best;
        });
        const auto isLower = [&](LinkKind kind) {
            const auto found = levels.find(kind);
            return found != levels.end() && found->second < best;
        };
        // Everything before this index is neither the best kind nor lower, so it all ends up in
        // `kept` and the index stays valid there. With an unmeasured kind first, then levels 1 and
        // 3, the index is 1 and the unmeasured kind stays in front.
        const auto insertion = static_cast<std::size_t>(
            std::find_if(remaining.begin(), remaining.end(), [&](LinkKind kind) { return kind == bestKind || isLower(kind); }) -
            remaining.begin());
        std::vector<LinkKind> moved{bestKind};
        for (const auto kind : remaining) {
            if (isLower(kind)) {
                moved.push_back(kind);
            }
        }
        std::vector<LinkKind> kept;
        for (const auto kind : remaining) {
            if (kind != bestKind && !isLower(kind)) {
                kept.push_back(kind);
            }
        }
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertion), moved.begin(), moved.end());
        remaining = std::move(kept);
    }
    // Failed kinds stay available as a last resort, in their original order.
    remaining.insert(remaining.end(), failedKinds.begin(), failedKinds.end());
    return remaining;
}

} // namespace ov
