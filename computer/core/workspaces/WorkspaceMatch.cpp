/*
 * Pairs saved windows with open ones by bundle identifier and title. `appsToStart` and
 * `appsToActivate` name the applications whose windows are needed first, `match` assigns open
 * windows to saved spots, and `freeSpot` finds a place among the spots still empty for one more
 * window. The functions keep no state, so the caller carries the spots from `match` to `freeSpot`.
 */
#include "computer/core/workspaces/WorkspaceMatch.h"

#include <algorithm>
#include <unordered_map>

namespace ov::computer::WorkspaceMatch {

namespace {

// Keeps the first of equal elements and their order, and needs nothing but equality from the type.
template <class Element> std::vector<Element> uniqued(std::span<const Element> elements) {
    std::vector<Element> result;
    for (const auto& element : elements) {
        if (std::ranges::find(result, element) == result.end()) {
            result.push_back(element);
        }
    }
    return result;
}

// How many saved windows the visible ones could fill, matched by application alone. Saved A, A, B
// with three windows of A visible gives 2: A counts min(3, 2) and B min(0, 1).
std::size_t fillable(std::span<const SavedWindow* const> saved, std::span<const OpenWindow* const> visible) {
    std::unordered_map<std::string_view, std::size_t> groups;
    for (const auto* window : saved) {
        ++groups[window->app.bundleIdentifier];
    }
    std::size_t count = 0;
    for (const auto& [bundle, size] : groups) {
        const auto showing = static_cast<std::size_t>(
            std::ranges::count_if(visible, [&](const auto* open) { return open->bundleIdentifier == bundle; }));
        count += std::min(showing, size);
    }
    return count;
}

} // namespace

std::vector<SavedApp> appsToStart(std::span<const SavedWindow> saved, const AppWindows& open) {
    std::vector<SavedApp> apps;
    apps.reserve(saved.size());
    for (const auto& window : saved) {
        apps.push_back(window.app);
    }
    std::vector<SavedApp> result;
    for (auto& app : uniqued<SavedApp>(apps)) {
        const bool hasWindow = std::ranges::any_of(
            open.windows, [&](const auto& w) { return w.bundleIdentifier == app.bundleIdentifier; });
        // An application in `unread` is not started, because having no window in the list does not
        // show that it has none.
        if (app.bundleIdentifier != finder && !open.unread.contains(app.bundleIdentifier) && !hasWindow) {
            result.push_back(std::move(app));
        }
    }
    return result;
}

std::vector<std::string> appsToActivate(std::span<const SavedWindow> saved, const AppWindows& open,
                                        const WorkspaceScreens& screens) {
    std::vector<SavedScreen::Identity> identities;
    for (const auto& window : saved) {
        identities.push_back(window.screen.identity);
    }
    std::vector<std::string> result;
    // Each saved screen adds at most one application, and a screen that is not present adds none.
    for (const auto& identity : uniqued<SavedScreen::Identity>(identities)) {
        const auto screen = screens.screen(identity);
        if (!screen) {
            continue;
        }
        std::vector<const SavedWindow*> onScreen;
        for (const auto& window : saved) {
            if (window.screen.identity == identity) {
                onScreen.push_back(&window);
            }
        }
        std::vector<const OpenWindow*> visible;
        for (const auto& window : open.windows) {
            if (window.window.isOnScreen && window.screen == screen->area.display) {
                visible.push_back(&window);
            }
        }
        // One fillable spot is enough to leave this screen alone.
        if (fillable(onScreen, visible) != 0 || onScreen.empty()) {
            continue;
        }
        // The first saved window on the screen decides which application to bring up. It is named
        // once, and just when none of its windows is in view on any screen and `elsewhere` lists
        // it.
        const auto& bundle = onScreen.front()->app.bundleIdentifier;
        const bool inView = std::ranges::any_of(
            open.windows, [&](const auto& w) { return w.bundleIdentifier == bundle && w.window.isOnScreen; });
        if (!inView && open.elsewhere.contains(bundle) && std::ranges::find(result, bundle) == result.end()) {
            result.push_back(bundle);
        }
    }
    return result;
}

std::vector<std::optional<OpenWindow>> match(std::span<const SavedWindow> saved, std::span<const OpenWindow> open) {
    // The pool's order sets the preference: on-screen windows come before minimized or hidden
    // ones. Other off-screen windows never enter it.
    std::vector<const OpenWindow*> pool;
    for (const auto& window : open) {
        if (window.window.isOnScreen) {
            pool.push_back(&window);
        }
    }
    for (const auto& window : open) {
        if (!window.window.isOnScreen && (window.isMinimized || window.isAppHidden)) {
            pool.push_back(&window);
        }
    }
    std::vector<std::optional<OpenWindow>> spots(saved.size());
    const auto take = [&](std::size_t spot, auto&& fits) {
        const auto found = std::ranges::find_if(pool, fits);
        if (found != pool.end()) {
            // The window is copied into the spot before its pointer leaves the pool, so no window
            // fills two spots.
            spots[spot] = **found;
            pool.erase(found);
        }
    };
    // Exact titles go first for all spots. With "A1" and "A2" saved and just "A2" open, a single
    // pass would give that window to the "A1" spot. A window without a title equals no saved title
    // and waits for the second pass.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        take(i, [&](const OpenWindow* w) {
            return w->bundleIdentifier == saved[i].app.bundleIdentifier && w->window.title == saved[i].title;
        });
    }
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (!spots[i]) {
            take(i, [&](const OpenWindow* w) { return w->bundleIdentifier == saved[i].app.bundleIdentifier; });
        }
    }
    return spots;
}

std::optional<std::size_t> freeSpot(const OpenWindow& window, std::span<const SavedWindow> saved,
                                    std::span<const std::optional<OpenWindow>> spots) {
    std::vector<std::size_t> candidates;
    // The shorter length bounds the loop, so spans of different sizes are never read past their
    // end.
    const auto count = std::min(saved.size(), spots.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!spots[i] && saved[i].app.bundleIdentifier == window.bundleIdentifier) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    if (window.window.title) {
        for (const auto candidate : candidates) {
            if (saved[candidate].title == *window.window.title) {
                return candidate;
            }
        }
    }
    // No title fits, so the first free spot of the same application is used, as in the second pass
    // of `match`.
    return candidates.front();
}

} // namespace ov::computer::WorkspaceMatch
