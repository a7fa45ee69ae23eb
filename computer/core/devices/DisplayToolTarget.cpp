/*
 * Picks one display out of the candidates by falling through a fixed ladder of rules: the first
 * rule that matches decides, and its reason travels with the choice. No state is kept, so the
 * answer depends on the arguments alone, and the order of `candidates` settles ties.
 */
#include "computer/core/devices/DisplayToolTarget.h"

#include <algorithm>

namespace ov {

std::optional<InstallationID> DisplayToolTarget::underPointer(std::optional<computer::SystemDisplayID> pointerScreen,
                                                              const Screens& screens,
                                                              const std::vector<InstallationID>& candidates) {
    if (!pointerScreen) {
        return std::nullopt;
    }
    // Walks `candidates` rather than `screens`, because an unordered map would give no stable
    // winner among mirrored displays. A candidate without a known screen is passed over.
    for (const auto& candidate : candidates) {
        const auto screen = screens.find(candidate);
        if (screen != screens.end() && screen->second == *pointerScreen) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<DisplayToolTarget::Choice>
DisplayToolTarget::choose(std::optional<computer::SystemDisplayID> pointerScreen, const Screens& screens,
                          const std::vector<InstallationID>& candidates,
                          const std::unordered_set<InstallationID>& engaged,
                          const std::optional<InstallationID>& lastUsed) {
    if (const auto pointed = underPointer(pointerScreen, screens, candidates)) {
        return Choice{*pointed, Reason::pointer};
    }
    if (candidates.size() == 1) {
        return Choice{candidates.front(), Reason::only};
    }
    const auto isEngaged = [&](const InstallationID& display) { return engaged.contains(display); };
    // The last used display may have left the candidates since, so it has to be found among them
    // before it can win.
    const bool lastIsCandidate =
        lastUsed && std::find(candidates.begin(), candidates.end(), *lastUsed) != candidates.end();
    if (lastIsCandidate && isEngaged(*lastUsed)) {
        return Choice{*lastUsed, Reason::engaged};
    }
    // With candidates A, B, C, of which B and C are engaged, and A last used, this gives B: an
    // engaged display goes before an idle last used one.
    if (const auto firstEngaged = std::find_if(candidates.begin(), candidates.end(), isEngaged);
        firstEngaged != candidates.end()) {
        return Choice{*firstEngaged, Reason::engaged};
    }
    if (lastIsCandidate) {
        return Choice{*lastUsed, Reason::last};
    }
    if (!candidates.empty()) {
        return Choice{candidates.front(), Reason::first};
    }
    return std::nullopt;
}

} // namespace ov
