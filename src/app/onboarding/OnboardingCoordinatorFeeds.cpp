#include "app/onboarding/OnboardingCoordinator.h"

#include "application/settings/SettingsFacadeTasks.h"

namespace ov::app {

using settingsfacade::follow;

void OnboardingCoordinator::startFeeds() {
    const auto weak = weak_from_this();
    feeds_.push_back(follow(executor_, weak, parts_.localNetworkEvidence(),
                            [](OnboardingCoordinator& coordinator, const LocalNetworkEvidence& evidence)
                                -> asio::awaitable<void> {
                                if (evidence != coordinator.context_.localNetworkEvidence) {
                                    coordinator.context_.localNetworkEvidence = evidence;
                                    coordinator.publish();
                                }
                                co_return;
                            }));
    feeds_.push_back(follow(executor_, weak, parts_.permissions->screenRecordingUpdates(),
                            [](OnboardingCoordinator& coordinator, const ScreenRecordingPermission& permission) {
                                return coordinator.screenRecordingChanged(permission);
                            }));
    feeds_.push_back(follow(executor_, weak, parts_.linkInspector->factUpdates(),
                            [](OnboardingCoordinator& coordinator, const LinkFacts& facts) {
                                return coordinator.cableChanged(facts);
                            }));
    if (parts_.waiting) {
        feeds_.push_back(follow(executor_, weak, parts_.waiting->progressUpdates(),
                                [](OnboardingCoordinator& coordinator, const OnboardingWaitingProgress& progress) {
                                    return coordinator.waitingChanged(progress);
                                }));
    }
}

asio::awaitable<void> OnboardingCoordinator::screenRecordingChanged(ScreenRecordingPermission permission) {
    if (permission == facts_.screenRecording) {
        co_return;
    }
    parts_.analytics.record(AnalyticsEvent::screenRecordingChanged(permission));
    const auto old = facts_;
    facts_.screenRecording = permission;
    co_await factsChanged(old);
}

asio::awaitable<void> OnboardingCoordinator::cableChanged(LinkFacts links) {
    const auto old = facts_;
    facts_.cable = links.cable;
    facts_.cableBesideThunderbolt = links.cableBesideThunderbolt;
    co_await factsChanged(old);
    if (machine_.step() == OnboardingStep::cable) {
        const auto category = cableStateCategory(facts_.cable);
        if (cableCategories_.admits(category)) {
            parts_.analytics.record(AnalyticsEvent::cableObserved(category));
        }
    }
}

asio::awaitable<void> OnboardingCoordinator::waitingChanged(OnboardingWaitingProgress progress) {
    context_.waiting = progress;
    if (progress.visibility == DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied)) {
        context_.localNetworkEvidence.isDenied = true;
        if (!hasReportedLocalNetworkDenial_) {
            hasReportedLocalNetworkDenial_ = true;
            parts_.log->warning(LogCategory::onboarding, "Local Network access is denied");
            parts_.analytics.record(AnalyticsEvent::localNetworkDenied(Role::display));
        }
    }
    const auto old = facts_;
    facts_.isShowingComputerPicture = progress.isShowingPicture;
    co_await factsChanged(old);
}

} // namespace ov::app
