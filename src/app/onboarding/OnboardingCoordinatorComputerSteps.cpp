// The computer role's connect, sound and camera steps: the intents that act through its
// connection, sound, microphone and camera drivers, and the camera feed's handler.
#include "app/onboarding/OnboardingCoordinator.h"

#include "core/analytics/AnalyticsBuckets.h"

#include <algorithm>

namespace ov::app {

namespace {

// A missing fact counts as not on, so a sound whose state is still unknown is treated as one to
// turn on.
bool isOn(const std::optional<SoundFact>& fact) { return fact && fact->kind == SoundFact::Kind::on; }

/// A failure of the microphone that a new attempt may cure.
bool mayRetry(const MicrophoneFact& fact) {
    using Reason = MicrophoneUnavailableReason;
    return fact.kind == MicrophoneFact::Kind::unavailable &&
           (fact.reason == Reason::installFailed || fact.reason == Reason::updateFailed || fact.reason == Reason::failed);
}

/// Whether the display's microphone must be switched so that its use matches `wanted`.
bool microphoneMustSwitch(const std::optional<MicrophoneFact>& fact, bool wanted) {
    // With no fact yet there is nothing to compare the wish with, so no switch is asked for.
    if (!fact) {
        return false;
    }
    switch (fact->kind) {
    // A starting microphone counts as already on: wanting it needs no call, and not wanting it
    // switches it off before it is up.
    case MicrophoneFact::Kind::starting:
    case MicrophoneFact::Kind::on:
        return !wanted;
    case MicrophoneFact::Kind::off:
        return wanted;
    // An unavailable microphone is never switched off, and it is tried again only after a failed
    // install, a failed update or a general failure.
    case MicrophoneFact::Kind::unavailable:
        return wanted && mayRetry(*fact);
    case MicrophoneFact::Kind::notConnected:
        return false;
    }
    return false;
}

/// The microphone can be used for the computer when the user wants it.
bool microphoneIsWanted(const OnboardingFacts& facts) {
    // The wish alone is not enough: it yields false while the microphone's state is unknown, when
    // it is not connected, or when it is unavailable for a reason that a new attempt would not
    // cure.
    if (!facts.usesMicrophone || !facts.microphoneFact) {
        return false;
    }
    const auto kind = facts.microphoneFact->kind;
    return kind == MicrophoneFact::Kind::starting || kind == MicrophoneFact::Kind::off ||
           kind == MicrophoneFact::Kind::on || mayRetry(*facts.microphoneFact);
}

} // namespace

// The set time doubles as the mark that the list was already reported, so later updates of the
// list record nothing until searchAgain clears it.
void OnboardingCoordinator::reportChoiceShown(const std::vector<OnboardingDisplayChoice>& choices) {
    if (machine_.step() != OnboardingStep::connect || choiceShownAt_ || choices.empty()) {
        return;
    }
    choiceShownAt_ = parts_.clock->now();
    // One row gives one, two rows give two, and five rows give threeOrMore; an empty list has
    // already returned above.
    const auto rows = choices.size() == 1 ? PeerCountBucket::one
                      : choices.size() == 2 ? PeerCountBucket::two
                                            : PeerCountBucket::threeOrMore;
    parts_.analytics.record(AnalyticsEvent::displayChoiceShown(machine_.flow, rows));
}

asio::awaitable<void> OnboardingCoordinator::searchAgain() {
    if (!isActive_) {
        co_return;
    }
    // The timing state is reset before the driver is awaited, so displays found while that call is
    // suspended already count for the new search.
    searchStartedAt_ = parts_.clock->now();
    hasReportedSearch_ = false;
    choiceShownAt_.reset();
    if (parts_.connection) {
        co_await parts_.connection->searchAgain();
    }
}

asio::awaitable<void> OnboardingCoordinator::chooseDisplay(InstallationID display) {
    if (!isActive_ || machine_.step() != OnboardingStep::connect) {
        co_return;
    }
    const auto& choices = context_.connection.choices;
    const auto choice = std::find_if(choices.begin(), choices.end(), [display](const OnboardingDisplayChoice& listed) {
        return listed.display.installationID == display;
    });
    if (choice == choices.end()) {
        co_return;
    }
    // The link and the waiting time are taken before connecting. The feed may replace the list of
    // choices during the suspension, which would leave the iterator dangling, and the time spent
    // connecting must not count as time spent choosing.
    const auto link = choice->link;
    const auto wait = choiceShownAt_ ? parts_.clock->now() - *choiceShownAt_ : TimeSpan::zero;
    if (parts_.connection && co_await parts_.connection->connect(display)) {
        parts_.analytics.record(AnalyticsEvent::displayChosen(machine_.flow, link, waitBucket(wait)));
    }
}

asio::awaitable<void> OnboardingCoordinator::chooseQuality(QualityLevel level) {
    // This is a copy, so the display and link stay the same across the awaits below even if the
    // connection progress changes.
    const auto tested = context_.connection.display;
    if (!tested || !tested->link) {
        co_return;
    }
    const auto recommended = tested->recommendation ? std::optional(tested->recommendation->level) : std::nullopt;
    // Picking the recommended level is stored as following the recommendation, not as a fixed
    // level. Without a recommendation the comparison is false for every level, so the level itself
    // is stored.
    const auto choice = level == recommended ? QualityChoice::recommended() : QualityChoice::level(level);
    const auto id = tested->display.installationID;
    co_await parts_.settings.chooseQuality(choice, id, *tested->link, recommended, QualityChangeCause::userChoice);
    // The choice is read back from the settings, so the snapshot shows what they hold and not what
    // was asked for.
    context_.qualityChoice = co_await parts_.settings.qualityChoice(id, *tested->link);
    publish();
}

asio::awaitable<void> OnboardingCoordinator::testConnectionAgain() {
    if (isActive_ && parts_.connection) {
        co_await parts_.connection->testAgain();
    }
}

asio::awaitable<void> OnboardingCoordinator::chooseSound(bool on) {
    if (!isActive_ || machine_.step() != OnboardingStep::sound) {
        co_return;
    }
    // The facts are copied before the change because factsChanged needs the earlier state to
    // decide whether the machine moves on.
    const auto old = facts_;
    facts_.usesSound = on;
    co_await factsChanged(old);
}

asio::awaitable<void> OnboardingCoordinator::chooseMicrophone(bool on) {
    if (!isActive_ || machine_.step() != OnboardingStep::sound) {
        co_return;
    }
    const auto old = facts_;
    facts_.usesMicrophone = on;
    co_await factsChanged(old);
}

// Applies the sound step's choices while isTurningOnSound marks the step as busy, then moves on if
// nothing is left to wait for. With no choices to apply it goes straight to the next step.
asio::awaitable<void> OnboardingCoordinator::continueFromSound(PrivilegedPrompt prompt) {
    if (!isActive_ || machine_.step() != OnboardingStep::sound) {
        co_return;
    }
    if (!facts_.hasSoundChoicesToApply()) {
        co_await goToNextStep();
        co_return;
    }
    const auto display = onboardingDisplay();
    // applySoundChoices uses the sound driver without checking it, so its presence is settled
    // here.
    if (!parts_.sound || !display || !facts_.sessionStage.isOnTheDisplay()) {
        co_return;
    }
    auto old = facts_;
    facts_.isTurningOnSound = true;
    co_await factsChanged(old);

    // The feeds went on while the busy state was published: these are the current facts.
    const bool turnsSoundOn = facts_.usesSound && !isOn(facts_.soundFact);
    // The decision is fixed before the switch starts, because the sound fact may turn to on during
    // the await and the check at the end must still know which path was taken.
    const bool outcome = co_await applySoundChoices(*display, prompt, turnsSoundOn);

    // A fresh copy is needed, as the feeds may have changed other facts during the switch. The
    // busy mark is cleared on failure too, so the step can be used again.
    old = facts_;
    facts_.isTurningOnSound = false;
    co_await factsChanged(old);
    // A sound being turned on ends the step by itself once the display reports it on.
    if (outcome && !turnsSoundOn && machine_.step() == OnboardingStep::sound) {
        co_await goToNextStep();
    }
}

asio::awaitable<bool> OnboardingCoordinator::applySoundChoices(InstallationID display, PrivilegedPrompt prompt,
                                                                bool turnsSoundOn) {
    if (turnsSoundOn) {
        // The sound goes first, and the microphone follows only if that succeeded. The
        // microphone's wish is judged after the await, on the current facts, and its result does
        // not change the returned value.
        const bool ok = co_await parts_.sound->setSound(true, display, prompt);
        if (ok && microphoneIsWanted(facts_) && parts_.microphone) {
            co_await parts_.microphone->turnOnMicrophone(display);
        }
        co_return ok;
    }
    // The sound is switched off only when it is on and no longer wanted; if that fails, the
    // microphone is left as it was.
    if (!facts_.usesSound && isOn(facts_.soundFact) && !co_await parts_.sound->setSound(false, display, prompt)) {
        co_return false;
    }
    // With the microphone on and usesMicrophone false, wanted is false and the microphone is
    // switched off. With it unavailable after installFailed and usesMicrophone true, wanted is
    // true and it is tried again.
    const bool wanted = microphoneIsWanted(facts_);
    if (parts_.microphone && microphoneMustSwitch(facts_.microphoneFact, wanted)) {
        co_return co_await parts_.microphone->setMicrophone(wanted, display, prompt);
    }
    co_return true;
}

asio::awaitable<void> OnboardingCoordinator::turnOnCamera() {
    const auto display = onboardingDisplay();
    // The isTurningOnCamera check makes a second request do nothing while the first is still
    // suspended in the driver.
    if (!isActive_ || machine_.step() != OnboardingStep::camera || facts_.isTurningOnCamera || !parts_.camera ||
        !display || !facts_.sessionStage.isOnTheDisplay()) {
        co_return;
    }
    parts_.analytics.record(AnalyticsEvent::onboardingCameraChosen(OnboardingSoundChoice::on));
    auto old = facts_;
    facts_.isTurningOnCamera = true;
    co_await factsChanged(old);
    // The busy mark covers just this call; whether the camera is on is taken from the overviews
    // that reach cameraChanged.
    co_await parts_.camera->turnCameraOn(*display);
    old = facts_;
    facts_.isTurningOnCamera = false;
    co_await factsChanged(old);
}

asio::awaitable<void> OnboardingCoordinator::cameraChanged(CameraOverview overview) {
    context_.camera = std::move(overview);
    const auto display = onboardingDisplay();
    // Points into the overview held by the context, so it is read only before the next suspension,
    // after which another overview could replace the list.
    const DisplayCamera* camera = nullptr;
    if (display) {
        const auto& cameras = context_.camera.displays;
        const auto found = std::find_if(cameras.begin(), cameras.end(),
                                        [&](const DisplayCamera& listed) { return listed.id() == *display; });
        camera = found == cameras.end() ? nullptr : &*found;
    }
    const auto old = facts_;
    // With no display, or none that matches in the overview, the display's camera facts are
    // cleared so that those of an earlier display do not linger. The extension state and approval
    // place below are taken over in either case.
    facts_.cameraFact = camera ? std::optional(camera->fact) : std::nullopt;
    facts_.cameraAvailability = camera ? camera->availability : std::nullopt;
    facts_.cameraIsOn = camera && camera->isOn;
    facts_.cameraExtension = context_.camera.extensionState;
    facts_.cameraApprovalPlace = context_.camera.approvalPlace;
    co_await factsChanged(old);
}

} // namespace ov::app
