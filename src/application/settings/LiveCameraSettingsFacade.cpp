/*
 * Keeps the state of a camera settings tab and carries out its intents through a camera port and
 * the settings controller. Overviews from the port flow into the published snapshot through one
 * follower task, while intents mark themselves in that same snapshot before their work begins.
 * Those marks double as guards, one for camera choices and one shared by the extension actions and
 * the move, so the two kinds can overlap but neither overlaps itself. Call start on an object from
 * make, because the follower needs a weak pointer to it.
 */
#include "application/settings/LiveCameraSettingsFacade.h"

#include "application/settings/SettingsFacadeTasks.h"

namespace ov {

using settingsfacade::runToEnd;
using settingsfacade::nothing;

std::shared_ptr<LiveCameraSettingsFacade> LiveCameraSettingsFacade::make(asio::any_io_executor executor,
                                                                         CameraControl& camera,
                                                                         SettingsController& settings,
                                                                         ProductAnalytics& analytics,
                                                                         AnalyticsScreen screen, CameraOverview overview) {
    return std::shared_ptr<LiveCameraSettingsFacade>(
        new LiveCameraSettingsFacade(std::move(executor), camera, settings, analytics, screen, std::move(overview)));
}

LiveCameraSettingsFacade::LiveCameraSettingsFacade(asio::any_io_executor executor, CameraControl& camera,
                                                   SettingsController& settings, ProductAnalytics& analytics,
                                                   AnalyticsScreen screen, CameraOverview overview)
    : executor_(std::move(executor)), camera_(camera), settings_(settings), analytics_(analytics), screen_(screen),
      published_(CameraSettingsSnapshot{std::move(overview), {}, false}) {}

// The stream is obtained during this call, before the task first runs. This cannot move into the
// constructor, where weak_from_this would still be empty.
void LiveCameraSettingsFacade::start() {
    observation_ = spawnTask(executor_, [weak = weak_from_this(), overviews = camera_.cameraOverviews()]() mutable
                             -> asio::awaitable<void> {
        for (;;) {
            auto overview = co_await overviews.next();
            if (!overview) {
                co_return;
            }
            // The strong pointer lasts only for this update. Held across the wait for the next
            // overview, it would keep the facade alive for as long as the stream is quiet.
            if (auto facade = weak.lock()) {
                facade->published_.modify([&overview](CameraSettingsSnapshot& snapshot) { snapshot.overview = *overview; });
            }
        }
    });
}

// Not a coroutine, so the guard and the mark take effect at the call, not when the result is
// awaited. With A and B on and C off, choosing C marks all three, turns off A, then B, and turns
// on C. Choosing A turns off only B, then still asks for A to be turned on.
asio::awaitable<void> LiveCameraSettingsFacade::chooseCamera(std::optional<InstallationID> chosen) {
    const auto& current = published_.value();
    if (!current.displaysBeingSwitched.empty() || current.overview.displays.empty()) {
        return nothing();
    }
    std::vector<InstallationID> off;
    std::set<InstallationID> all;
    for (const auto& display : current.overview.displays) {
        all.insert(display.id());
        // An empty choice is unequal to every id, so it puts every camera that is on in the list
        // and none is turned on afterwards.
        if (display.isOn && display.id() != chosen) {
            off.push_back(display.id());
        }
    }
    // Set before anything suspends, so a second choice cannot pass the guard.
    published_.modify([&all](CameraSettingsSnapshot& snapshot) { snapshot.displaysBeingSwitched = std::move(all); });
    auto work = [self = shared_from_this(), off = std::move(off), chosen]() -> asio::awaitable<void> {
        for (const auto& display : off) {
            co_await self->camera_.turnCameraOff(display);
        }
        if (chosen) {
            co_await self->camera_.turnCameraOn(*chosen);
        }
        // Emptying the set is also what lets the next choice past the guard.
        self->published_.modify([](CameraSettingsSnapshot& snapshot) { snapshot.displaysBeingSwitched.clear(); });
    };
    return runToEnd(executor_, std::move(work));
}

// The flag is set during the call, so a second action is dropped even if the first has not begun
// to run. The work gets the facade as an argument and need not capture it: the wrapper's strong
// pointer keeps it alive until the flag is cleared.
asio::awaitable<void> LiveCameraSettingsFacade::whileExtensionBusy(
    std::function<asio::awaitable<void>(LiveCameraSettingsFacade&)> work) {
    if (published_.value().isExtensionBusy) {
        return nothing();
    }
    published_.modify([](CameraSettingsSnapshot& snapshot) { snapshot.isExtensionBusy = true; });
    auto whole = [self = shared_from_this(), work = std::move(work)]() -> asio::awaitable<void> {
        co_await work(*self);
        self->published_.modify([](CameraSettingsSnapshot& snapshot) { snapshot.isExtensionBusy = false; });
    };
    return runToEnd(executor_, std::move(whole));
}

asio::awaitable<void> LiveCameraSettingsFacade::installExtension() {
    return whileExtensionBusy([](LiveCameraSettingsFacade& facade) { return facade.camera_.installExtension(); });
}

asio::awaitable<void> LiveCameraSettingsFacade::tryAgain() {
    return whileExtensionBusy([](LiveCameraSettingsFacade& facade) { return facade.camera_.tryAgain(); });
}

asio::awaitable<void> LiveCameraSettingsFacade::removeExtension() {
    return whileExtensionBusy([](LiveCameraSettingsFacade& facade) { return facade.camera_.removeExtension(); });
}

asio::awaitable<void> LiveCameraSettingsFacade::moveToInstalledPlace() {
    // Wrapped in its own coroutine to give the awaitable of void that the busy wrapper takes,
    // whatever the settings call returns.
    return whileExtensionBusy([](LiveCameraSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.settings_.moveToInstalledPlace();
    });
}

// Takes no busy flag, so the pane can be opened while an extension action is still running.
asio::awaitable<void> LiveCameraSettingsFacade::openApprovalPane() {
    auto work = [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->camera_.openApprovalPane(); };
    return runToEnd(executor_, std::move(work));
}

asio::awaitable<void> LiveCameraSettingsFacade::learnMore() {
    auto work = [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->camera_.learnMore(); };
    return runToEnd(executor_, std::move(work));
}

} // namespace ov
