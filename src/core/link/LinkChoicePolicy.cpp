/*
 * Turns the sighted interfaces, the cable state and the measurements into a decision: which link
 * to dial, whether to wait, or whether a running session should move. Both decisions start from
 * the same candidate list, which drops unusable sightings and keeps one interface per kind in
 * ranked order. Choosing then weighs short waits against dialling and explains an empty result,
 * while reviewing compares the other candidates with the current link. Nothing is stored between
 * calls and time is passed in, so a caller that is told to wait or measure has to ask again with
 * new facts.
 */
#include "core/link/LinkChoicePolicy.h"

#include "core/quality/QualityPolicy.h"

#include <algorithm>

namespace ov {
namespace {

bool contains(const std::vector<LinkKind>& kinds, LinkKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Gives the list's size for an absent kind, which would then count as last; callers that need to
// tell the difference check contains() first.
std::ptrdiff_t position(const std::vector<LinkKind>& kinds, LinkKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin();
}

LinkChoice dial(const LinkInterface& interface) { return {LinkChoice::Dial{interface}}; }
LinkReview move(const LinkInterface& interface) { return {LinkReview::Move{interface}}; }
LinkReview measure(const LinkInterface& interface) { return {LinkReview::Measure{interface}}; }
LinkReview stay() { return {LinkReview::Stay{}}; }

LinkChoice unavailable(LinkUnavailability reason) { return LinkChoice{LinkChoice::Unavailable{std::move(reason)}}; }

// GCC 12 takes the cable state copied into nested variants for uninitialised (a known false
// positive of -Wmaybe-uninitialized with std::variant); the copy is of a fully built value.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
LinkChoice thunderboltNotUsable(const CableState& state) {
    return unavailable(LinkUnavailability{LinkUnavailability::ThunderboltNotUsable{state}});
}
#pragma GCC diagnostic pop

// Narrower than LinkInterface::isCable(), which also accepts unidentified bridges.
bool isDeviceCableOrThunderbolt(const LinkInterface& interface) {
    return interface.kind == LinkKind::deviceCable || interface.kind == LinkKind::thunderbolt;
}

} // namespace

// Keeps only the kinds passed in, in the order of the preferences, and then lets the measurements
// rearrange them.
std::vector<LinkKind> LinkChoicePolicy::ranked(const std::set<LinkKind>& kinds, const PathMeasurements& measurements,
                                               const LinkPreferences& preferences) {
    auto order = preferences.candidateOrder();
    if (preferences.preferredClass != PreferredLinkClass::network && !preferences.isThunderboltOnly) {
        // candidateOrder() never yields `unknown`, so without this entry bridges could not become
        // candidates. A failed kind can still be moved behind it by the ranking.
        order.push_back(LinkKind::unknown); // the kind of unidentified bridges, last
    }
    std::erase_if(order, [&](LinkKind kind) { return !kinds.contains(kind); });
    return LinkRanking::ordered(order, measurements, preferences);
}

std::vector<LinkInterface> LinkChoicePolicy::candidates(const LinkChoiceFacts& facts, const LinkPreferences& preferences) {
    std::vector<LinkInterface> live;
    for (const auto& sighting : facts.sightings) {
        // An unknown kind passes only as an unidentified bridge; other unknown interfaces are
        // never dialled.
        if (sighting.isLive && (sighting.kind != LinkKind::unknown || sighting.isUnidentifiedBridge)) {
            live.push_back(sighting);
        }
    }
    // A working Thunderbolt link makes the USB network of the same cable pointless.
    const bool thunderboltUsable =
        std::any_of(live.begin(), live.end(), [](const LinkInterface& i) { return i.kind == LinkKind::thunderbolt; }) &&
        !facts.measured.hasFailed(LinkKind::thunderbolt);
    // After a Thunderbolt failure the USB network stays in the list as a fallback until that
    // failure is forgiven.
    if (thunderboltUsable) {
        std::erase_if(live, [](const LinkInterface& i) { return i.kind == LinkKind::usbNetwork; });
    }
    std::set<LinkKind> kinds;
    for (const auto& interface : live) {
        kinds.insert(interface.kind);
    }
    std::vector<LinkInterface> result;
    for (const auto kind : ranked(kinds, facts.measured, preferences)) {
        // Of several live interfaces of one kind, the one sighted first is taken, so the order of
        // the sightings matters.
        const auto first = std::find_if(live.begin(), live.end(), [&](const LinkInterface& i) { return i.kind == kind; });
        if (first != live.end()) {
            result.push_back(*first);
        }
    }
    return result;
}

bool LinkChoicePolicy::reachesOverCable(const LinkChoiceFacts& facts, const LinkPreferences& preferences) {
    const auto found = candidates(facts, preferences);
    return std::any_of(found.begin(), found.end(), [](const LinkInterface& i) { return i.isCable(); });
}

// Not the opposite of reachesOverCable: both are true when a cable and a network link are
// candidates, and both are false when there are none.
bool LinkChoicePolicy::reachesOverNetwork(const LinkChoiceFacts& facts, const LinkPreferences& preferences) {
    const auto found = candidates(facts, preferences);
    return std::any_of(found.begin(), found.end(), [](const LinkInterface& i) { return !i.isCable(); });
}

bool LinkChoicePolicy::keepsLiveCableOut(const LinkChoiceFacts& facts, const LinkPreferences& preferences) {
    if (preferences.preferredClass != PreferredLinkClass::network) {
        return false;
    }
    // The network class itself removes Thunderbolt and USB network from the order, so the question
    // is asked again with the automatic class and all other wishes unchanged.
    const auto found = candidates(facts, preferences.preferring(PreferredLinkClass::automatic));
    return std::any_of(found.begin(), found.end(), [](const LinkInterface& i) { return i.isMacCable(); });
}

// The steps run from the most certain to the least: a short grace period for a preferred network
// link, a ready cable, a Thunderbolt link that may still arrive, any other candidate, and finally
// the reason why there is none.
LinkChoice LinkChoicePolicy::choose(const LinkChoiceFacts& facts, const LinkPreferences& preferences,
                                    std::optional<LinkKind> expecting, MonotonicInstant now) {
    const auto found = candidates(facts, preferences);
    // Both waits go through here, so an expected kind that is already a candidate is dialled
    // instead of waiting.
    const auto waitUntil = [&](MonotonicInstant until) -> LinkChoice {
        if (expecting) {
            const auto match = std::find_if(found.begin(), found.end(), [&](const LinkInterface& i) { return i.kind == *expecting; });
            if (match != found.end()) {
                return dial(*match);
            }
        }
        return {LinkChoice::Wait{until}};
    };

    if (!found.empty()) {
        const auto& first = found.front();
        const bool prefersNetworkClass = preferences.preferredClass == PreferredLinkClass::ethernet ||
                                         preferences.preferredClass == PreferredLinkClass::wifi;
        // A cable seen first may only be ahead of the preferred network link by moments.
        if (first.isCable() && preferences.allowsNetworkMode && prefersNetworkClass && !preferences.isThunderboltOnly &&
            facts.seenSince) {
            // Seen since 50 s, the wait lasts until 52 s: at 51 s the answer is to wait, and from
            // 52 s on the cable is used. Without `seenSince` there is no grace period.
            const auto until = *facts.seenSince + TimeSpan::seconds(std::int64_t{2});
            if (now < until) {
                return waitUntil(until);
            }
        }
        // Other kinds go on to the next step, because a Thunderbolt link about to arrive may still
        // rank ahead of them.
        if (first.kind == LinkKind::thunderbolt || first.kind == LinkKind::deviceCable) {
            return dial(first);
        }
    }

    if (const auto deadline = facts.cable.thunderboltArrivalDeadline(now)) {
        // Ranks Thunderbolt as if it were already there, to see whether waiting for it would
        // change the choice. With only wifi found, the default preferences put thunderbolt at 0
        // and wifi at 1, so the choice waits; without the Thunderbolt preference wifi comes first
        // and is dialled.
        std::set<LinkKind> kinds{LinkKind::thunderbolt};
        for (const auto& interface : found) {
            kinds.insert(interface.kind);
        }
        const auto ranking = ranked(kinds, facts.measured, preferences);
        // Preferences that shut Thunderbolt out leave it out of the ranking, so there is no wait
        // for it even when nothing else was found.
        if (contains(ranking, LinkKind::thunderbolt) &&
            (found.empty() || !contains(ranking, found.front().kind) ||
             position(ranking, LinkKind::thunderbolt) < position(ranking, found.front().kind))) {
            return waitUntil(*deadline);
        }
    }

    if (!found.empty()) {
        return dial(found.front());
    }

    // From here on there is no candidate, and the remaining sightings only serve to find the
    // reason. Those that could not count under these preferences are left out first, so the answer
    // can be PeerNotSeen although the list of sightings was not empty.
    std::vector<LinkInterface> seen;
    for (const auto& sighting : facts.sightings) {
        if (sighting.kind == LinkKind::deviceCable && !sighting.isLive) {
            continue;
        }
        if (preferences.preferredClass == PreferredLinkClass::network &&
            (sighting.kind == LinkKind::usbNetwork || sighting.kind == LinkKind::thunderbolt || sighting.isUnidentifiedBridge)) {
            continue;
        }
        seen.push_back(sighting);
    }
    if (seen.empty()) {
        return unavailable({LinkUnavailability::PeerNotSeen{}});
    }
    // Tested before the network reason, so that a sighted cable link is reported with its cable
    // state even when wifi or ethernet was seen too.
    if (std::any_of(seen.begin(), seen.end(), [](const LinkInterface& i) {
            return i.kind == LinkKind::usbNetwork || i.kind == LinkKind::thunderbolt || i.isUnidentifiedBridge;
        })) {
        return thunderboltNotUsable(facts.cable.state);
    }
    // No cable interface was sighted, but the cable itself reports a link. The network class skips
    // this, since Thunderbolt would not have been a candidate anyway.
    if (preferences.preferredClass != PreferredLinkClass::network &&
        (isLinked(facts.cable.state) || facts.cable.state.as<CableState::LinkedNotReady>() != nullptr)) {
        return thunderboltNotUsable(facts.cable.state);
    }
    // Cable kinds with a reason of their own have returned by now. What is left is either an
    // identified kind that the preferences kept out or interfaces of unknown kind only.
    if (std::any_of(seen.begin(), seen.end(), [](const LinkInterface& i) { return i.kind != LinkKind::unknown; })) {
        return unavailable({LinkUnavailability::NetworkModeNotAllowed{}});
    }
    return unavailable({LinkUnavailability::NoIdentifiedInterface{}});
}

namespace {

/// What one review weighs: the link now, the level recommended and the level running, the facts
/// and preferences, and the candidates other than the link now (the preferred kind even when its
/// last measurement failed).
struct LinkReviewing {
    // review() fills these members by position, so their order has to match its initialiser.
    LinkKind current;
    std::optional<QualityLevel> recommending;
    std::optional<QualityLevel> running;
    // Held by reference: a LinkReviewing must not outlive the arguments of the review() call that
    // built it.
    const LinkChoiceFacts& facts;
    const LinkPreferences& preferences;
    WallClockDate date;
    std::optional<LinkKind> preferredKind;
    std::optional<BitRate> speed;
    // Starts empty and is filled by review() before any of the methods below run. It keeps the
    // candidates' ranked order, which is why "first" means best here.
    std::vector<LinkInterface> alternatives;

    std::vector<LinkInterface>::const_iterator firstCable() const {
        return std::find_if(alternatives.begin(), alternatives.end(), isDeviceCableOrThunderbolt);
    }

    /// The link now is not allowed: the first alternative, else leave.
    LinkReview moveOrLeave() const {
        if (!alternatives.empty()) {
            return move(alternatives.front());
        }
        if (current != LinkKind::unknown) {
            return {LinkReview::Leave{{LinkUnavailability::NetworkModeNotAllowed{}}}};
        }
        return {LinkReview::Leave{{LinkUnavailability::NoIdentifiedInterface{}}}};
    }

    /// A preferred class decides: its kind where there is one; else a cable ahead of the link now in
    /// the preferences' order, once measured at no less than the level recommended.
    LinkReview classDirected() const {
        // The preferred kind is taken without looking at any measurement. When it is already the
        // current link it is not among the alternatives, and the order check below then keeps the
        // session on it.
        if (preferredKind) {
            const auto match = std::find_if(alternatives.begin(), alternatives.end(),
                                            [&](const LinkInterface& i) { return i.kind == *preferredKind; });
            if (match != alternatives.end()) {
                return move(*match);
            }
        }
        const auto cable = firstCable();
        if (cable == alternatives.end()) {
            return stay();
        }
        const auto order = preferences.candidateOrder();
        if (!contains(order, cable->kind)) {
            return stay();
        }
        // In the order deviceCable, ethernet, wifi, thunderbolt, a session on ethernet ignores a
        // Thunderbolt cable (3 > 1) but considers a device cable (0 < 1). A current link that is
        // not in the order never holds a cable back.
        if (contains(order, current) && position(order, cable->kind) > position(order, current)) {
            return stay();
        }
        const auto level = facts.measured.reusableLevel(cable->kind, date, speed);
        // A missing level means never measured, too old or taken at another speed; in each case a
        // new measurement comes before any move.
        if (!level) {
            return measure(*cable);
        }
        // Without a recommendation there is no bar to clear, and any reusable level is enough to
        // move.
        if (recommending && *level < *recommending) {
            return stay();
        }
        return move(*cable);
    }

    /// Nothing recommended: a cable measured above the level running (or equal, for the device
    /// cable) is taken; nothing is measured.
    LinkReview againstRunning() const {
        if (!running) {
            return stay();
        }
        const auto cable = firstCable();
        if (cable == alternatives.end()) {
            return stay();
        }
        const auto level = facts.measured.reusableLevel(cable->kind, date, speed);
        if (!level) {
            return stay();
        }
        // With equal levels a Thunderbolt cable leaves the session where it is, while a device
        // cable takes it over.
        if (*level > *running || (*level == *running && cable->kind == LinkKind::deviceCable)) {
            return move(*cable);
        }
        return stay();
    }

    /// A level recommended: the first alternative measured above it (or equal, for the device
    /// cable); else the first that needs measuring and could do better.
    LinkReview againstRecommendation() const {
        // The whole list is searched for a known improvement before anything is measured. If an
        // unmeasured Thunderbolt link comes before a device cable whose reusable level equals the
        // recommendation, the session moves to the device cable at once.
        for (const auto& alternative : alternatives) {
            const auto* measurement = facts.measured.result(alternative.kind);
            if (measurement == nullptr || !isReusable(*measurement, date, speed)) {
                continue;
            }
            const auto level = QualityPolicy::rankingLevel(*measurement, facts.measured.panel);
            if (level > *recommending || (level == *recommending && alternative.kind == LinkKind::deviceCable)) {
                return move(alternative);
            }
        }
        for (const auto& alternative : alternatives) {
            const auto* measurement = facts.measured.result(alternative.kind);
            const bool reusable = measurement != nullptr && isReusable(*measurement, date, speed);
            // At the highest level nothing can be better, so measuring pays off only for the
            // device cable, which wins with an equal level.
            if (!reusable && (*recommending < QualityLevel::highest || alternative.kind == LinkKind::deviceCable)) {
                return measure(alternative);
            }
        }
        return stay();
    }
};

} // namespace

// Collects the alternatives, then picks one rule: first whether the current link may stay at all,
// then a preferred class or order, and only for the automatic, Thunderbolt-first preferences the
// comparison of levels.
LinkReview LinkChoicePolicy::review(LinkKind current, std::optional<QualityLevel> recommending,
                                    std::optional<QualityLevel> running, const LinkChoiceFacts& facts,
                                    const LinkPreferences& preferences, WallClockDate date) {
    LinkReviewing review{current, recommending, running, facts, preferences, date,
                  linkKind(preferences.preferredClass), negotiatedSpeed(facts.cable.state), {}};
    for (const auto& candidate : candidates(facts, preferences)) {
        // A kind that failed is no alternative until it is forgiven, except the explicitly
        // preferred one. With no preferred kind the optional is empty and matches nothing.
        if (candidate.kind != current &&
            (candidate.kind == review.preferredKind || !facts.measured.hasFailed(candidate.kind))) {
            review.alternatives.push_back(candidate);
        }
    }
    if (preferences.isThunderboltOnly) {
        // Only Thunderbolt can be a candidate here, so a session already on it has no alternatives
        // and classDirected() stays.
        return current == LinkKind::thunderbolt ? review.classDirected() : review.moveOrLeave();
    }
    // An unknown link may be an unidentified bridge, so it is forced off only under the network
    // class, although permits() refuses it. A session on wifi without network mode has to move or
    // leave.
    if (current != LinkKind::usbNetwork && current != LinkKind::thunderbolt && !preferences.permits(current) &&
        (current != LinkKind::unknown || preferences.preferredClass == PreferredLinkClass::network)) {
        return review.moveOrLeave();
    }
    if (preferences.preferredClass != PreferredLinkClass::automatic || !preferences.prefersThunderbolt) {
        return review.classDirected();
    }
    // This choice guarantees the recommendation that againstRecommendation() dereferences.
    return recommending ? review.againstRecommendation() : review.againstRunning();
}

// A measurement names the link it concerns but leaves the session where it is, hence the `false`.
std::optional<PathOffer> PathOffer::of(const LinkReview& review) {
    if (const auto* moving = std::get_if<LinkReview::Move>(&review.value)) {
        return PathOffer{moving->to.kind, true};
    }
    if (const auto* measuring = std::get_if<LinkReview::Measure>(&review.value)) {
        return PathOffer{measuring->interface.kind, false};
    }
    return std::nullopt;
}

} // namespace ov
