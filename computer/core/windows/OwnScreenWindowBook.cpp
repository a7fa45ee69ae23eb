/*
 * Records window frames on following screens and later compares them with a new snapshot to decide
 * which windows move back. The read method fills the kept entries, and plan and screens both
 * resolve an entry's destination through targetOf, so they agree on it. The set of screens already
 * read is separate from the entries: ending a window does not make its screen readable again.
 */
#include "computer/core/windows/OwnScreenWindowBook.h"

namespace ov::computer {

std::int64_t OwnScreenWindowBook::read(const WindowReturnContext& context, const DisplayIDSet& following,
                                       const std::unordered_set<WindowIdentity>& excluded, const Owners& owners) {
    DisplayIDSet present;
    for (const auto id : following) {
        if (readScreens_.contains(id)) {
            continue;
        }
        const bool listed =
            std::any_of(context.screens.begin(), context.screens.end(), [&](const auto& s) { return s.display == id; });
        // A following screen that is not listed yet stays unmarked, so a later call can read it
        // once it appears. A listed one is marked even if no window on it ends up being kept.
        if (listed) {
            present.insert(id);
            readScreens_.insert(id);
        }
    }
    if (present.empty()) {
        return 0;
    }
    const auto before = count();
    for (const auto& window : context.windows) {
        // A window kept earlier holds on to its first frame and screen, even if it now sits on
        // another newly read screen.
        if (excluded.contains(window.identity) || kept_.contains(window.identity)) {
            continue;
        }
        // The lookup covers all screens, not just the newly read ones, so a window that merely
        // reaches into a following screen from its neighbour is not taken. Windows filling their
        // screen are left out too.
        const auto screen = WindowGeometry::screen(window.frame, context.screens);
        if (!screen || !present.contains(screen->display) || WindowGeometry::isClose(window.frame, screen->frame)) {
            continue;
        }
        const auto process = context.processes.find(window.identity.process);
        if (process == context.processes.end()) {
            continue;
        }
        const auto owner = owners.find(screen->display);
        kept_.emplace(window.identity,
                      Kept{window.frame, screen->display,
                           owner == owners.end() ? std::nullopt : std::optional<InstallationID>(owner->second),
                           process->second});
    }
    return count() - before;
}

// Prefers the screen the owner is placed on now. If a window was kept on screen 5 and its owner is
// now on screen 7, the target is 7; without an owner, or with the owner not placed, it stays 5.
SystemDisplayID OwnScreenWindowBook::targetOf(const Kept& kept, const Placed& placed) const {
    if (kept.owner) {
        if (const auto found = placed.find(*kept.owner); found != placed.end()) {
            return found->second;
        }
    }
    return kept.display;
}

DisplayIDSet OwnScreenWindowBook::screens(const Placed& placed) const {
    DisplayIDSet result;
    for (const auto& [identity, kept] : kept_) {
        result.insert(targetOf(kept, placed));
    }
    return result;
}

std::vector<OwnScreenWindowStep> OwnScreenWindowBook::plan(const WindowReturnContext& context,
                                                           const Placed& placed) const {
    const auto index = currentWindows(context.windows);
    std::vector<OwnScreenWindowStep> steps;
    steps.reserve(kept_.size());
    for (const auto& [identity, kept] : kept_) {
        const auto window = index.find(identity);
        const auto process = context.processes.find(identity.process);
        // The process is compared with the one stored at read time, so a new process under a
        // reused number is not mistaken for the old one.
        if (window == index.end() || process == context.processes.end() ||
            process->second.start != kept.process.start ||
            process->second.bundleIdentifier != kept.process.bundleIdentifier) {
            steps.push_back(OwnScreenWindowStep::skip(identity, OwnScreenWindowSkip::closed));
            continue;
        }
        const auto target = targetOf(kept, placed);
        const auto screen = std::find_if(context.screens.begin(), context.screens.end(),
                                         [&](const auto& s) { return s.display == target; });
        // Tested before the window's own state, because the move branch dereferences this iterator
        // for the visible frame.
        if (screen == context.screens.end()) {
            steps.push_back(OwnScreenWindowStep::skip(identity, OwnScreenWindowSkip::screenGone));
        } else if (!window->second.isOnScreen) {
            steps.push_back(OwnScreenWindowStep::skip(identity, OwnScreenWindowSkip::notOnScreen));
        } else if (WindowGeometry::isClose(window->second.frame, kept.frame)) {
            steps.push_back(OwnScreenWindowStep::skip(identity, OwnScreenWindowSkip::alreadyBack));
        } else {
            // The kept frame is handed over unchanged in desktop coordinates; the visible frame
            // travels beside it for whoever carries out the move.
            steps.push_back(OwnScreenWindowStep::move(window->second, kept.frame, screen->visibleFrame));
        }
    }
    return steps;
}

} // namespace ov::computer
