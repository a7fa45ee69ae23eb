/*
 * Turns the computer's display arrangement into the list a remote viewer is offered, and picks the
 * screen it shows. `screens` filters, names, orders and caps the displays; `start` and `following`
 * take such a list and wrap it with a chosen screen and a cause. Nothing is kept between calls, so
 * the remembered or shown identifier is passed in each time.
 */
#include "computer/core/remote/MirroredScreenList.h"

#include "computer/core/remote/RemoteViewerPolicies.h"
#include "core/session/RemoteLimits.h"

#include <algorithm>

namespace ov {

namespace {

bool takesPart(const computer::ArrangedDisplay& display) {
    return display.isOnline || display.isActive || display.isAsleep;
}

RemoteScreen screenOf(const computer::ArrangedDisplay& display, std::string name, RemoteScreenKind kind) {
    RemoteScreen screen;
    screen.id = display.display.rawValue;
    screen.name = std::move(name);
    screen.frame = display.frame;
    screen.pixels = display.pixelSize;
    screen.kind = kind;
    screen.isMain = display.isMain;
    return screen;
}

RemoteScreenKind physicalKind(const computer::ArrangedDisplay& display) {
    return display.isBuiltIn ? RemoteScreenKind::builtIn : RemoteScreenKind::external;
}

// The list must not be empty, since front() of an empty vector is undefined; both callers return
// early in that case. The result refers into `screens` and lives no longer than it.
const RemoteScreen& mainOrFirst(const std::vector<RemoteScreen>& screens) {
    const auto main = std::find_if(screens.begin(), screens.end(), [](const RemoteScreen& s) { return s.isMain; });
    return main != screens.end() ? *main : screens.front();
}

} // namespace

std::vector<RemoteScreen> MirroredScreenList::screens(
    const std::vector<computer::ArrangedDisplay>& displays,
    const std::unordered_map<computer::SystemDisplayID, std::string>& displayNames) {
    std::vector<RemoteScreen> screens;
    for (const auto& display : displays) {
        // A mirroring display gets no entry of its own, but it may still lend its name to one of
        // ours below.
        if (!takesPart(display) || display.mirrors) {
            continue;
        }
        if (!display.isOurs) {
            screens.push_back(screenOf(display, display.name, physicalKind(display)));
            continue;
        }
        if (const auto named = displayNames.find(display.display); named != displayNames.end()) {
            screens.push_back(screenOf(display, named->second, RemoteScreenKind::display));
            continue;
        }
        // Unnamed, our display is shown as the screen that mirrors it.
        const auto mirror = std::find_if(displays.begin(), displays.end(), [&](const computer::ArrangedDisplay& other) {
            return other.mirrors == display.display && takesPart(other) && !other.isOurs;
        });
        if (mirror != displays.end()) {
            // Name and kind come from the mirroring screen, while identifier, frame, pixels and
            // the main flag stay those of our display.
            screens.push_back(screenOf(display, mirror->name, physicalKind(*mirror)));
        }
    }
    // Sorted before the cut, so the screens dropped are those at the end of the viewing order.
    screens = ScreenStepPolicy::ordered(std::move(screens));
    const auto limit = static_cast<std::size_t>(RemoteLimits::screens);
    if (screens.size() <= limit) {
        return screens;
    }
    std::vector<RemoteScreen> kept;
    const auto main = std::find_if(screens.begin(), screens.end(), [](const RemoteScreen& s) { return s.isMain; });
    // The main screen goes in first so that the cap cannot drop it. With a limit of 16 and the
    // main screen in 20th place, `kept` ends up with it and the first 15 others. When no screen is
    // main, `main` is the end iterator and the loop below skips nothing.
    if (main != screens.end()) {
        kept.push_back(*main);
    }
    for (auto it = screens.begin(); it != screens.end() && kept.size() < limit; ++it) {
        if (it != main) {
            kept.push_back(*it);
        }
    }
    // The main screen was put in front, so a second sort returns it to its place.
    return ScreenStepPolicy::ordered(std::move(kept));
}

std::optional<RemoteScreenList> MirroredScreenList::start(const std::vector<RemoteScreen>& screens,
                                                          std::optional<std::uint32_t> remembered) {
    if (screens.empty()) {
        return std::nullopt;
    }
    // The remembered screen may have gone since, so it counts only when an entry still has its
    // identifier.
    const bool listed = remembered && std::any_of(screens.begin(), screens.end(),
                                                  [&](const RemoteScreen& s) { return s.id == *remembered; });
    return RemoteScreenList::make(screens, listed ? *remembered : mainOrFirst(screens).id, RemoteScreenCause::start);
}

std::optional<RemoteScreenList> MirroredScreenList::following(const std::vector<RemoteScreen>& screens,
                                                              std::uint32_t shown, RemoteScreenCause cause) {
    if (screens.empty()) {
        return std::nullopt;
    }
    if (std::any_of(screens.begin(), screens.end(), [&](const RemoteScreen& s) { return s.id == shown; })) {
        return RemoteScreenList::make(screens, shown, cause);
    }
    // The caller's cause is dropped here, because the view moves for another reason: its screen is
    // no longer listed.
    return RemoteScreenList::make(screens, mainOrFirst(screens).id, RemoteScreenCause::removed);
}

} // namespace ov
