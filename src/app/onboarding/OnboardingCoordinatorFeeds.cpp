/*
 * Subscribes the coordinator to the streams of its drivers and turns each update into changes of
 * context_ and facts_. Most handlers follow one pattern: copy facts_, write the new values, then
 * await factsChanged with the copy, so that it can compare before and after. The sound and
 * microphone handlers look up their fact under the display held in context_.connection, which is
 * why connectionChanged runs the media handlers again after storing its progress. Connection,
 * sound, microphone, camera and waiting are followed only when their driver exists.
 */
#include "app/onboarding/OnboardingCoordinator.h"

#include "application/settings/SettingsFacadeTasks.h"
#include "core/analytics/AnalyticsBuckets.h"

namespace ov::app {

using settingsfacade::follow;

void OnboardingCoordinator::startFeeds() {
    // The feeds get a weak reference, since the coordinator owns them through feeds_ and a strong
    // one would form a cycle.
    const auto weak = weak_from_this();
    feeds_.push_back(follow(executor_, weak, parts_.localNetworkEvidence(),
                            [](OnboardingCoordinator& coordinator, const LocalNetworkEvidence& evidence)
                                -> asio::awaitable<void> {
                                // connectionChanged and waitingChanged also write this evidence,
                                // so it is compared with the current value and published only on a
                                // difference.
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
    if (parts_.connection) {
        feeds_.push_back(follow(executor_, weak, parts_.connection->connectionUpdates(),
                                [](OnboardingCoordinator& coordinator, const OnboardingConnectionProgress& progress) {
                                    return coordinator.connectionChanged(progress);
                                }));
    }
    if (parts_.sound) {
        feeds_.push_back(follow(executor_, weak, parts_.sound->soundUpdates(),
                                [](OnboardingCoordinator& coordinator, const SoundOverview& overview) {
                                    return coordinator.soundChanged(overview);
                                }));
    }
    if (parts_.microphone) {
        feeds_.push_back(follow(executor_, weak, parts_.microphone->microphoneUpdates(),
                                [](OnboardingCoordinator& coordinator, const MicrophoneOverview& overview) {
                                    return coordinator.microphoneChanged(overview);
                                }));
    }
    if (parts_.camera) {
        feeds_.push_back(follow(executor_, weak, parts_.camera->cameraOverviews(),
                                [](OnboardingCoordinator& coordinator, const CameraOverview& overview) {
                                    return coordinator.cameraChanged(overview);
                                }));
    }
    if (parts_.waiting) {
        feeds_.push_back(follow(executor_, weak, parts_.waiting->progressUpdates(),
                                [](OnboardingCoordinator& coordinator, const OnboardingWaitingProgress& progress) {
                                    return coordinator.waitingChanged(progress);
                                }));
    }
}

asio::awaitable<void> OnboardingCoordinator::screenRecordingChanged(ScreenRecordingPermission permission) {
    // The update stream, the timed probe, the activation read and the request all end here, so one
    // grant can be reported several times. Nothing suspends between this comparison and the write
    // below, so a repeated value leaves here and is recorded once.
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
    // Step and cable are read after the wait above, so the category describes the state as it is
    // now, not necessarily the one in links.
    if (machine_.step() == OnboardingStep::cable) {
        const auto category = cableStateCategory(facts_.cable);
        if (cableCategories_.admits(category)) {
            parts_.analytics.record(AnalyticsEvent::cableObserved(category));
        }
    }
}

// Empty until the connection progress names a display; the media handlers then leave their facts
// empty too.
std::optional<InstallationID> OnboardingCoordinator::onboardingDisplay() const {
    const auto& display = context_.connection.display;
    return display ? std::optional(display->display.installationID) : std::nullopt;
}

asio::awaitable<void> OnboardingCoordinator::connectionChanged(OnboardingConnectionProgress progress) {
    context_.connection = progress;
    if (progress.search.kind == PeerSearchState::Kind::localNetworkDenied) {
        context_.localNetworkEvidence.isDenied = true;
        // The flag is shared with waitingChanged, so whichever handler meets the denial first logs
        // and records it, under its own role, and the other stays quiet while the flag is set.
        if (!hasReportedLocalNetworkDenial_) {
            hasReportedLocalNetworkDenial_ = true;
            parts_.log->warning(LogCategory::onboarding, "Local Network access is denied");
            parts_.analytics.record(AnalyticsEvent::localNetworkDenied(Role::computer));
        }
    }
    // Records the end of a search once, and only on the connect step with a known start. If the
    // search began at 10 s and a display is found at 14 s, waitBucket gets 4 s; a found display
    // without a link counts as LinkKind::unknown.
    if (machine_.step() == OnboardingStep::connect && !hasReportedSearch_ && searchStartedAt_ &&
        progress.search.kind != PeerSearchState::Kind::searching) {
        hasReportedSearch_ = true;
        switch (progress.search.kind) {
        case PeerSearchState::Kind::found:
            parts_.analytics.record(AnalyticsEvent::displaySearchFinished(DisplaySearchOutcome::found(
                progress.search.link.value_or(LinkKind::unknown), waitBucket(parts_.clock->now() - *searchStartedAt_))));
            break;
        case PeerSearchState::Kind::notFound:
            parts_.analytics.record(AnalyticsEvent::displaySearchFinished(DisplaySearchOutcome::notFound()));
            break;
        case PeerSearchState::Kind::localNetworkDenied:
            parts_.analytics.record(AnalyticsEvent::displaySearchFinished(DisplaySearchOutcome::localNetworkDenied()));
            break;
        // Ruled out by the condition above; the case keeps the switch complete.
        case PeerSearchState::Kind::searching:
            break;
        }
    }
    reportChoiceShown(progress.choices);
    // The quality choice is kept per display and link, so without both the previous choice stays
    // in context_.
    if (progress.display && progress.display->link) {
        context_.qualityChoice =
            co_await parts_.settings.qualityChoice(progress.display->display.installationID, *progress.display->link);
    }
    // Copied after the wait for the quality choice, so that changes other handlers made to facts_
    // in the meantime are not taken for changes made by this one.
    const auto old = facts_;
    facts_.sessionStage = progress.stage;
    facts_.speedTest = progress.display ? progress.display->speedTest : SpeedTestState::notTested();
    co_await factsChanged(old);
    // A new display has media facts of its own.
    co_await soundChanged(context_.sound);
    co_await microphoneChanged(context_.microphone);
    co_await cameraChanged(context_.camera);
}

// Taken by value because connectionChanged passes context_.sound itself, which the first line then
// overwrites.
asio::awaitable<void> OnboardingCoordinator::soundChanged(SoundOverview overview) {
    context_.sound = std::move(overview);
    const auto display = onboardingDisplay();
    const auto old = facts_;
    // Cleared first, so a missing display or a display without an entry leaves no fact from an
    // earlier one.
    facts_.soundFact.reset();
    if (display) {
        if (const auto entry = context_.sound.displays.find(*display); entry != context_.sound.displays.end()) {
            facts_.soundFact = entry->second.fact;
        }
    }
    // With default display A and onboarding display B this is true, and also with A and no
    // onboarding display, since an empty optional differs from a filled one. Without a default
    // display it is false.
    facts_.soundPlaysElsewhere = context_.sound.defaultDisplay.has_value() && context_.sound.defaultDisplay != display;
    co_await factsChanged(old);
}

asio::awaitable<void> OnboardingCoordinator::microphoneChanged(MicrophoneOverview overview) {
    context_.microphone = std::move(overview);
    const auto display = onboardingDisplay();
    const auto old = facts_;
    facts_.microphoneFact.reset();
    if (display) {
        if (const auto entry = context_.microphone.displays.find(*display);
            entry != context_.microphone.displays.end()) {
            facts_.microphoneFact = entry->second.fact;
        }
    }
    co_await factsChanged(old);
}

asio::awaitable<void> OnboardingCoordinator::waitingChanged(OnboardingWaitingProgress progress) {
    context_.waiting = progress;
    // Only this reason for being hidden counts as a denial; a display hidden for another reason
    // leaves the evidence as it was.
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
