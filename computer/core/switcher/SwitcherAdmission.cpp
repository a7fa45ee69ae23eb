/*
 * Builds the window switcher's list, picks its opening selection and merges a later listing into
 * the one on display. windows() filters and orders the candidates, firstSelection() works on the
 * resulting order, and corrected() compares two such lists by window identity. The functions keep
 * no state between calls.
 */
#include "computer/core/switcher/SwitcherAdmission.h"

#include <unordered_set>

namespace ov::computer::SwitcherAdmission {

namespace {
// Both sides must reach the minimum, which itself passes: 64 by 64 is accepted, 300 by 63 is not.
bool isLargeEnough(const DesktopRect& frame) noexcept {
    return frame.size.width >= minimumSide && frame.size.height >= minimumSide;
}
} // namespace

std::vector<SwitcherWindow> windows(std::span<const ListedWindow> onScreen, std::span<const SwitcherExtra> extras,
                                    const std::unordered_map<std::int32_t, SwitcherApp>& apps,
                                    std::int32_t ownProcess) {
    std::vector<SwitcherWindow> result;
    // Remembers the on-screen windows taken, so an extra with the same identity is not offered a
    // second time.
    std::unordered_set<WindowIdentity> admitted;
    for (const auto& window : onScreen) {
        // An on-screen window needs just a known application, whereas an extra also needs a
        // regular one.
        if (!isLargeEnough(window.frame) || window.layer != 0 || !(window.alpha > 0) ||
            !apps.contains(window.identity.process)) {
            continue;
        }
        admitted.insert(window.identity);
        result.push_back({window.identity, window.frame, window.title, SwitcherWindowKind::onScreen,
                          window.identity.process == ownProcess});
    }
    const auto admits = [&](const SwitcherExtra& extra) {
        if (extra.kind == SwitcherWindowKind::onScreen || admitted.contains(extra.identity) ||
            !isLargeEnough(extra.frame)) {
            return false;
        }
        const auto app = apps.find(extra.identity.process);
        return app != apps.end() && app->second.isRegular;
    };
    // One pass per kind puts hidden windows before minimised ones whatever order the extras arrive
    // in: minimised A, hidden B, minimised C gives B, A, C.
    for (const auto kind : {SwitcherWindowKind::hiddenApp, SwitcherWindowKind::minimized}) {
        for (const auto& extra : extras) {
            if (extra.kind == kind && admits(extra)) {
                result.push_back(
                    {extra.identity, extra.frame, extra.title, extra.kind, extra.identity.process == ownProcess});
            }
        }
    }
    return result;
}

std::optional<std::size_t> firstSelection(std::span<const SwitcherWindow> windows,
                                          std::optional<std::int32_t> frontmost) noexcept {
    if (windows.empty()) {
        return std::nullopt;
    }
    // The size check guarantees that index 1 exists; a lone window is selected even if it belongs
    // to the frontmost application.
    if (windows.size() > 1 && frontmost && windows.front().identity.process == *frontmost) {
        return 1;
    }
    return 0;
}

std::vector<SwitcherWindow> corrected(std::span<const SwitcherWindow> shown, std::span<const SwitcherWindow> fresh) {
    std::unordered_set<WindowIdentity> freshIdentities;
    for (const auto& window : fresh) {
        freshIdentities.insert(window.identity);
    }
    std::vector<SwitcherWindow> result;
    std::unordered_set<WindowIdentity> remaining;
    for (const auto& window : shown) {
        // On-screen windows stay even when the fresh listing lacks them; the other kinds must
        // still be listed.
        if (window.kind == SwitcherWindowKind::onScreen || freshIdentities.contains(window.identity)) {
            result.push_back(window);
            remaining.insert(window.identity);
        }
    }
    // With on-screen A and hidden B shown, a fresh list of C, A drops B and gives A, C.
    for (const auto& window : fresh) {
        if (!remaining.contains(window.identity)) {
            result.push_back(window);
        }
    }
    return result;
}

} // namespace ov::computer::SwitcherAdmission
