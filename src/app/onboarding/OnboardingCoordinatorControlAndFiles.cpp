/*
 * Keeps the desktop control and file sharing state of one onboarding step current, and watches for
 * the screen recording grant. Both watches are timed loops that hold the coordinator weakly, and
 * each cancels its predecessor before starting, so two loops of one kind do not run side by side.
 * Readings land in context_ or, for screen recording, pass through screenRecordingChanged, and
 * publish shows them. The grant watch ends itself once isAwaitingGrantOnThisStep turns false; the
 * desktop control poll goes on until it is cancelled or the coordinator is gone.
 */
#include "app/onboarding/OnboardingCoordinator.h"

#include "core/settings/SettingsCatalog.h"

#include <asio/use_awaitable.hpp>

#include <string>

namespace ov::app {

// The old poll is cancelled before the argument is looked at, so a call with false just stops it.
// The poll covers desktop control alone; file sharing is reread when the app is activated.
asio::awaitable<void> OnboardingCoordinator::controlAndFilesShown(bool reading) {
    trustWatch_.cancel();
    if (!reading) {
        co_return;
    }
    co_await readControlAndFiles();
    watchAppActivation([](OnboardingCoordinator& coordinator) { return coordinator.readControlAndFiles(); });
    trustWatch_ = spawnTask(executor_, [weak = weak_from_this(), clock = parts_.clock]() -> asio::awaitable<void> {
        for (;;) {
            co_await clock->sleep(clock->now() + desktopControlPollInterval);
            // The strong reference lives for one pass of the loop, so the sleep does not keep the
            // coordinator alive.
            const auto coordinator = weak.lock();
            if (!coordinator) {
                co_return;
            }
            if (const auto& trust = coordinator->parts_.controlAndFilesParts.desktopControl) {
                const auto permission = co_await trust->read();
                if (permission != coordinator->context_.desktopControl) {
                    coordinator->context_.desktopControl = permission;
                    coordinator->publish();
                }
            }
        }
    });
}

asio::awaitable<void> OnboardingCoordinator::readControlAndFiles() {
    if (parts_.controlAndFilesParts.offersFileSharing && machine_.displayStart == DisplayStartChoice::whenOpened) {
        context_.sharesFiles = co_await parts_.settings.value(SettingsCatalog::sharesFilesWithComputers());
    } else {
        // Empty means the choice does not apply here, which differs from a stored false;
        // recordControlAndFilesFinished reports both as false.
        context_.sharesFiles.reset();
    }
    co_await readDesktopControl();
    publish();
}

asio::awaitable<void> OnboardingCoordinator::readDesktopControl() {
    if (const auto& trust = parts_.controlAndFilesParts.desktopControl) {
        const auto permission = co_await trust->read();
        if (permission != context_.desktopControl) {
            context_.desktopControl = permission;
            publish();
        }
    }
}

asio::awaitable<void> OnboardingCoordinator::recordControlAndFilesFinished(OnboardingStep leaving) {
    if (leaving != OnboardingStep::controlAndFiles) {
        co_return;
    }
    std::optional<AccessibilityPermission> permission;
    if (const auto& trust = parts_.controlAndFilesParts.desktopControl) {
        permission = co_await trust->read();
    }
    parts_.analytics.record(AnalyticsEvent::onboardingControlAndFilesFinished(permission, context_.sharesFiles == true));
}

bool OnboardingCoordinator::isAwaitingGrantOnThisStep() const {
    return isActive_ && machine_.step() == OnboardingStep::permissions && isAwaitingScreenRecordingGrant_ &&
           facts_.screenRecording != ScreenRecordingPermission::granted;
}

void OnboardingCoordinator::watchForScreenRecordingGrant() {
    // Opening System Settings alone, with no request made before, starts no timer.
    if (!hasRequestedScreenRecording_ || !isAwaitingGrantOnThisStep()) {
        return;
    }
    grantWatch_.cancel();
    grantWatch_ = spawnTask(executor_, [weak = weak_from_this(), clock = parts_.clock]() -> asio::awaitable<void> {
        for (;;) {
            co_await clock->sleep(clock->now() + screenRecordingProbeInterval);
            const auto coordinator = weak.lock();
            if (!coordinator || !co_await coordinator->probeForScreenRecordingGrant()) {
                co_return;
            }
        }
    });
}

asio::awaitable<bool> OnboardingCoordinator::probeForScreenRecordingGrant() {
    if (!isAwaitingGrantOnThisStep()) {
        co_return false;
    }
    // Counted before the read is awaited, so an activation arriving meanwhile already sees this
    // attempt as an earlier one.
    screenRecordingProbeCount_ += 1;
    const auto permission = co_await parts_.permissions->screenRecording();
    if (grantProbeOutcomes_.admits(permission)) {
        parts_.log->info(LogCategory::onboarding,
                         "the timed capture attempt reads screen sharing as " + std::string(toToken(permission)));
    }
    co_await screenRecordingChanged(permission);
    publish();
    co_return isAwaitingGrantOnThisStep();
}

asio::awaitable<void> OnboardingCoordinator::screenRecordingReadAfterActivation() {
    const auto permission = co_await parts_.permissions->screenRecording();
    if (permission == ScreenRecordingPermission::granted || !isAwaitingScreenRecordingGrant_) {
        co_await screenRecordingChanged(permission);
    } else {
        // A relaunch is offered only when a read was made during the wait before this one.
        const int earlier = screenRecordingProbeCount_;
        screenRecordingProbeCount_ += 1;
        const auto value = co_await parts_.permissions->screenRecording();
        // With no read before, earlier is 0 and an ungranted value offers nothing. At the next
        // activation earlier is 1, so another ungranted value offers the relaunch. Timed probes
        // raise the same count.
        context_.offersRelaunch = value != ScreenRecordingPermission::granted && earlier > 0;
        co_await screenRecordingChanged(value);
    }
    publish();
}

} // namespace ov::app
