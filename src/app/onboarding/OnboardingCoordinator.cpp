/*
 * Feeds observed facts and choices to the step machine and carries out the effects of the
 * transitions it returns. start() reads the system and rebuilds the machine, and activate() begins
 * watching; from then on apply() and factsChanged() pass transitions to handle(), which records,
 * stores, leaves the old step and enters the new one. Entering a step can itself cause the next
 * transition, so handle() and enter() call each other. Snapshots are held back while a transition
 * runs. Stored state is changed through one queue, so writes keep their order.
 */
#include "app/onboarding/OnboardingCoordinator.h"
#include "app/onboarding/OnboardingLogNames.h"

#include "app/LiveGeneralSettingsFacade.h"
#include "application/settings/SettingsFacadeTasks.h"
#include "core/settings/SettingsCatalog.h"

#include <asio/use_awaitable.hpp>

#include <string>

namespace ov::app {

using onboardinglog::nameOf;

namespace {
/// The parts as the coordinator uses them: a part whose absence only means that nothing happens is
/// filled with its absent implementation.
OnboardingCoordinator::Parts filledAbsentParts(OnboardingCoordinator::Parts parts) {
    // Only the cable polling is filled here. displayAccount, waiting and connection may stay null
    // and are tested where they are used.
    if (!parts.cablePorts) {
        parts.cablePorts = std::make_shared<NoCablePortPolling>();
    }
    return parts;
}
} // namespace

// Works from the parts passed in and not from members, because the constructor calls it while the
// members are still being initialised. Observers thus have a value to read before start() has run.
OnboardingSnapshot OnboardingCoordinator::startingSnapshot(const Parts& parts) {
    static const OnboardingContext nothingShown;
    const OnboardingMachine resumed(parts.applicationState->state.value(), std::nullopt, parts.environment);
    return OnboardingSnapshot::of(resumed, OnboardingFacts::nothingObserved, nothingShown);
}

std::shared_ptr<OnboardingCoordinator> OnboardingCoordinator::make(asio::any_io_executor executor, Parts parts) {
    // Shared ownership is required: watchAppActivation() takes a weak pointer to this object.
    return std::shared_ptr<OnboardingCoordinator>(new OnboardingCoordinator(std::move(executor), std::move(parts)));
}

OnboardingCoordinator::OnboardingCoordinator(asio::any_io_executor executor, Parts parts)
    : snapshots(startingSnapshot(parts)),
      executor_(std::move(executor)), parts_(filledAbsentParts(std::move(parts))),
      machine_(parts_.applicationState->state.value(), std::nullopt, parts_.environment) {}

OnboardingCoordinator::~OnboardingCoordinator() {
    // The queued changes of the application state run to their end; everything else stops.
    for (auto& feed : feeds_) {
        feed.cancel();
    }
    activationWatch_.cancel();
    grantWatch_.cancel();
    trustWatch_.cancel();
}

asio::awaitable<void> OnboardingCoordinator::start() {
    if (isActive_) {
        co_return;
    }
    const auto system = co_await parts_.systemInformation->systemInformation();
    facts_.computerAvailability = LiveGeneralSettingsFacade::computerAvailability(system, parts_.hasVirtualDisplayInterface);
    context_.suggestedRole = LiveGeneralSettingsFacade::suggestedRole(system, facts_.computerAvailability);
    context_.settingsApp = settingsAppStyle(system.systemVersion);
    context_.desktopInputGap = parts_.controlAndFilesParts.desktopInputGap;
    context_.loginItemsOpening = parts_.systemSettings.opening(SystemSettingsPane::loginItems);
    // The state is read after the wait above, so a change made meanwhile counts. The constructor's
    // machine had no suggested role and is replaced.
    const auto state = parts_.applicationState->state.value();
    machine_ = OnboardingMachine(state, context_.suggestedRole, parts_.environment);
    co_await parts_.analytics.identify(state.role);
    if (machine_.isFinished) {
        publish();
        co_return;
    }
    co_await activate();
}

asio::awaitable<void> OnboardingCoordinator::activate() {
    isActive_ = true;
    facts_.screenRecording = co_await parts_.permissions->screenRecording();
    const auto links = co_await parts_.linkInspector->currentFacts();
    facts_.cable = links.cable;
    facts_.cableBesideThunderbolt = links.cableBesideThunderbolt;
    context_.systemLocalNetwork = co_await parts_.permissions->localNetworkAccess();
    context_.accessibility.reset();
    context_.opensAtLogin = co_await parts_.settings.openAtLogin();
    // Started after the readings above, so that a change from a feed isn't overwritten by an older
    // reading.
    startFeeds();
    parts_.log->info(LogCategory::onboarding, nameOf(machine_.flow) + " onboarding at " + nameOf(machine_.step()));
    publish();
    // A first run is not advertised until it lets itself be (its cable step, below on resuming there).
    if (machine_.flow == OnboardingFlow::firstRun) {
        // Published before dueFlow, so whoever reacts to the flow already finds advertising held.
        holdsAdvertising.publish(true);
    }
    dueFlow.publish(machine_.flow);
    // Entered as a forward move, so a step whose condition already holds is passed at once when
    // resuming.
    co_await enter(machine_.step(), true);
    publish();
}

void OnboardingCoordinator::deactivate() {
    isActive_ = false;
    // The tasks are only asked to stop; unlike stop(), this doesn't wait for them.
    for (auto& feed : feeds_) {
        feed.cancel();
    }
    feeds_.clear();
    activationWatch_.cancel();
    trustWatch_.cancel();
    grantWatch_.cancel();
    holdsAdvertising.publish(false);
    dueFlow.publish(std::nullopt);
    // When called from handle() this publishes nothing, as the transition is still counted; the
    // caller of handle() publishes afterwards.
    publish();
}

asio::awaitable<void> OnboardingCoordinator::stop() {
    isActive_ = false;
    // The tasks are moved out first, so the members are empty while this waits. All are cancelled
    // before the first wait, so they wind down together. stop() must not be awaited from one of
    // these tasks, which would then wait for its own end.
    std::vector<Task<void>> stopping = std::move(feeds_);
    feeds_.clear();
    stopping.push_back(std::move(activationWatch_));
    stopping.push_back(std::move(grantWatch_));
    stopping.push_back(std::move(trustWatch_));
    for (const auto& task : stopping) {
        task.cancel();
    }
    for (const auto& task : stopping) {
        if (task) {
            co_await task.handle().finished(asio::use_awaitable);
        }
    }
}

void OnboardingCoordinator::publish() {
    // In the middle of a transition the machine may already be at the new step while that step's
    // facts are still being read. Such a half-made state isn't shown.
    if (transitionsInFlight_ != 0) {
        return;
    }
    snapshots.publish(OnboardingSnapshot::of(machine_, facts_, context_));
}

void OnboardingCoordinator::recordSoundChoices() {
    auto& analytics = parts_.analytics;
    // A missing fact counts as not on, so sound gives an event in either case. The microphone
    // gives one only when there is a fact.
    const bool soundOn = facts_.soundFact && facts_.soundFact->kind == SoundFact::Kind::on;
    analytics.record(
        AnalyticsEvent::onboardingSoundChosen(soundOn ? OnboardingSoundChoice::on : OnboardingSoundChoice::notNow));
    if (!facts_.microphoneFact) {
        return;
    }
    using Kind = MicrophoneFact::Kind;
    using Reason = MicrophoneUnavailableReason;
    const auto& fact = *facts_.microphoneFact;
    if (fact.kind == Kind::on || fact.kind == Kind::starting) {
        // A failed installation, a failed update and a failed microphone count as not now. Other
        // states, such as not connected, give no event.
        analytics.record(AnalyticsEvent::onboardingMicrophoneChosen(OnboardingSoundChoice::on));
    } else if (fact.kind == Kind::off ||
               (fact.kind == Kind::unavailable && (fact.reason == Reason::installFailed ||
                                                   fact.reason == Reason::updateFailed || fact.reason == Reason::failed))) {
        analytics.record(AnalyticsEvent::onboardingMicrophoneChosen(OnboardingSoundChoice::notNow));
    }
}

asio::awaitable<void> OnboardingCoordinator::handle(OnboardingTransition transition) {
    // A count and not a flag, because enter() can call handle() again: if the next step's
    // condition already holds, the count goes 1, 2, 1, 0, and publishing resumes only at 0.
    const TransitionInFlight inFlight(transitionsInFlight_);
    auto& analytics = parts_.analytics;
    if (const auto* advanced = std::get_if<OnboardingTransition::Advanced>(&transition.value)) {
        const auto from = advanced->from;
        const auto to = advanced->to;
        analytics.record(AnalyticsEvent::onboardingStepCompleted(from, machine_.flow, machine_.goal));
        if (from == OnboardingStep::linkChoice) {
            analytics.record(AnalyticsEvent::linkChosen(machine_.connection));
        }
        if (from == OnboardingStep::camera && !facts_.cameraIsOn) {
            analytics.record(AnalyticsEvent::onboardingCameraChosen(OnboardingSoundChoice::notNow));
        }
        co_await recordControlAndFilesFinished(from);
        // Confirming the role or the display start stores the choice and the resume step in one
        // change. Other steps store only where to resume.
        if (from == OnboardingStep::role && machine_.role) {
            co_await roleConfirmed(*machine_.role, to);
        } else if (from == OnboardingStep::displayStart) {
            co_await displayStartConfirmed(to);
        } else {
            if (from == OnboardingStep::sound) {
                recordSoundChoices();
            }
            storeResumeStep(to);
        }
        // Leaving comes before entering because steps share activationWatch_: going from
        // permissions to done the other way round would cancel the watch that done has just
        // started.
        co_await leave(from);
        co_await enter(to, true);
    } else if (const auto* jumped = std::get_if<OnboardingTransition::Jumped>(&transition.value)) {
        const auto from = jumped->from;
        const auto to = jumped->to;
        storeResumeStep(to);
        co_await leave(from);
        co_await enter(to, true);
    } else if (const auto* back = std::get_if<OnboardingTransition::WentBack>(&transition.value)) {
        const auto from = back->from;
        const auto to = back->to;
        storeResumeStep(to);
        co_await leave(from);
        // `false` keeps enter() from advancing at once; otherwise a step whose condition still
        // holds would send the user straight forward again.
        co_await enter(to, false);
    } else if (const auto* finished = std::get_if<OnboardingTransition::Finished>(&transition.value)) {
        const auto from = finished->from;
        analytics.record(AnalyticsEvent::onboardingStepCompleted(from, machine_.flow, machine_.goal));
        co_await leave(from);
        const bool appliesLoginItem =
            machine_.flow == OnboardingFlow::firstRun &&
            (from == OnboardingStep::remoteAccess ||
             (machine_.role == Role::display && machine_.displayStart == DisplayStartChoice::whenOpened &&
              parts_.environment == OnboardingEnvironment::ordinary));
        // Applied before the completion below, because the finished event reports whether opening
        // at login is enabled.
        if (appliesLoginItem) {
            const bool wanted = co_await parts_.settings.value(SettingsCatalog::opensAtLogin());
            context_.opensAtLogin = co_await parts_.settings.applyLoginItem(wanted);
        }
        switch (machine_.flow) {
        case OnboardingFlow::firstRun: {
            const auto role = completedRole();
            // Queued behind the resume steps stored earlier, so none of them can land after the
            // completion.
            persist([role](ApplicationStateController& state) { return state.completeOnboarding(role); });
            analytics.record(AnalyticsEvent::onboardingFinished(
                role, std::holds_alternative<OpenAtLoginStatus::Enabled>(context_.opensAtLogin.status.value)));
            break;
        }
        case OnboardingFlow::addDisplay:
            analytics.record(AnalyticsEvent::displayAdded());
            break;
        case OnboardingFlow::setUpDisplayAccount:
            break;
        }
        parts_.log->info(LogCategory::onboarding, nameOf(machine_.flow) + " onboarding finished");
        deactivate();
    }
}

asio::awaitable<void> OnboardingCoordinator::enter(OnboardingStep step, bool movingForward) {
    switch (step) {
    case OnboardingStep::cable: {
        co_await parts_.cablePorts->setFrequentPortPolling(true);
        co_await allowLocalNetworkPrompt();
        const auto category = cableStateCategory(facts_.cable);
        if (cableCategories_.admits(category)) {
            parts_.analytics.record(AnalyticsEvent::cableObserved(category));
        }
        break;
    }
    case OnboardingStep::waiting:
        co_await allowLocalNetworkPrompt();
        break;
    case OnboardingStep::displayStart:
        if (parts_.displayAccount) {
            facts_.displayAccountAvailability = co_await parts_.displayAccount->availability();
        } else {
            facts_.displayAccountAvailability.reset();
        }
        break;
    case OnboardingStep::displayAccount:
        if (parts_.displayAccount) {
            co_await parts_.displayAccount->beginStep(machine_.flow);
        }
        break;
    case OnboardingStep::controlAndFiles:
        co_await controlAndFilesShown(true);
        break;
    case OnboardingStep::done: {
        const bool wanted = co_await parts_.settings.value(SettingsCatalog::opensAtLogin());
        context_.opensAtLogin = co_await parts_.settings.applyLoginItem(wanted);
        // The status is read again when the app becomes active, so a change made in the system's
        // settings meanwhile shows here. leave() ends the watch.
        watchAppActivation([](OnboardingCoordinator& coordinator) -> asio::awaitable<void> {
            coordinator.context_.opensAtLogin = co_await coordinator.parts_.settings.openAtLogin();
            coordinator.publish();
        });
        break;
    }
    case OnboardingStep::sound:
        // The computer role's sound step: the choices start from what the display does.
        if (machine_.soundVisits == 1) {
            facts_.usesSound = true;
            facts_.usesMicrophone = true;
        } else {
            facts_.usesSound = facts_.soundFact && facts_.soundFact->kind == SoundFact::Kind::on;
            const auto& microphone = facts_.microphoneFact;
            facts_.usesMicrophone =
                microphone && (microphone->kind == MicrophoneFact::Kind::on ||
                               microphone->kind == MicrophoneFact::Kind::starting ||
                               (microphone->kind == MicrophoneFact::Kind::notConnected && microphone->switchedOn));
        }
        break;
    case OnboardingStep::connect:
        co_await allowLocalNetworkPrompt();
        // Checked again because the wait above can let another transition move the machine on, and
        // then the search must not start.
        if (machine_.step() == OnboardingStep::connect && machine_.listRole() == Role::computer) {
            searchStartedAt_ = parts_.clock->now();
            hasReportedSearch_ = false;
            choiceShownAt_.reset();
            if (parts_.connection) {
                co_await parts_.connection->connectStepEntered(machine_.connection == ConnectionChoice::network);
            }
        }
        break;
    case OnboardingStep::permissions:
        watchAppActivation(
            [](OnboardingCoordinator& coordinator) { return coordinator.screenRecordingReadAfterActivation(); });
        break;
    default:
        // The computer role's other steps need collaborators this program does not have.
        break;
    }
    // The waits above can let the step change or the onboarding end, so both are checked before
    // advancing. Passing nothingObserved as the old facts lets a fact that held before the step
    // was entered count as new.
    if (movingForward && isActive_ && machine_.step() == step) {
        if (auto transition = advanceAutomatically(OnboardingFacts::nothingObserved)) {
            co_await handle(std::move(*transition));
        }
    }
}

asio::awaitable<void> OnboardingCoordinator::leave(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::cable:
        co_await parts_.cablePorts->setFrequentPortPolling(false);
        break;
    case OnboardingStep::permissions:
        activationWatch_.cancel();
        grantWatch_.cancel();
        break;
    case OnboardingStep::done:
    case OnboardingStep::waiting:
        activationWatch_.cancel();
        break;
    case OnboardingStep::displayAccount:
        if (parts_.displayAccount) {
            co_await parts_.displayAccount->endStep();
        }
        break;
    case OnboardingStep::controlAndFiles:
        activationWatch_.cancel();
        trustWatch_.cancel();
        break;
    default:
        break;
    }
}

void OnboardingCoordinator::persist(Change change) {
    // Each change waits for the one before it, so a resume step stored right after confirmRole()
    // can't overtake it. The task holds the application state and not the coordinator, and its
    // handle is released from the Task, so queued writes can finish after the coordinator is
    // destroyed. `previous` is captured before persistence_ takes the new handle.
    persistence_ = spawnTask(executor_, [previous = persistence_, change = std::move(change),
                                         state = parts_.applicationState]() -> asio::awaitable<void> {
                       if (previous) {
                           co_await previous.finished(asio::use_awaitable);
                       }
                       co_await change(*state);
                   }).release();
}

asio::awaitable<void> OnboardingCoordinator::persisted() {
    // The handle is copied, so this waits for the changes queued until now and not for ones added
    // while it waits. Waiting for the last is enough, as it ends after all earlier ones.
    const auto last = persistence_;
    if (last) {
        co_await last.finished(asio::use_awaitable);
    }
}

void OnboardingCoordinator::storeResumeStep(OnboardingStep step) {
    if (machine_.flow != OnboardingFlow::firstRun) {
        return;
    }
    // Only the remote goal is stored; any other is passed on as none.
    const auto goal = machine_.goal == ComputerSetupGoal::remote ? std::optional(ComputerSetupGoal::remote) : std::nullopt;
    persist([step, goal](ApplicationStateController& state) { return state.setResumeStep(step, goal); });
}

asio::awaitable<void> OnboardingCoordinator::roleConfirmed(Role role, OnboardingStep resumingAt) {
    persist([role, resumingAt](ApplicationStateController& state) { return state.confirmRole(role, resumingAt); });
    parts_.analytics.record(AnalyticsEvent::roleChosen(role, context_.suggestedRole == role));
    parts_.log->info(LogCategory::onboarding, "role " + std::string(toToken(role)) + " chosen");
    co_await parts_.analytics.identify(role);
}

asio::awaitable<void> OnboardingCoordinator::displayStartConfirmed(OnboardingStep resumingAt) {
    // Copied into the queued change, because the machine may have moved on by the time it runs.
    const auto choice = machine_.displayStart;
    persist([choice, resumingAt](ApplicationStateController& state) {
        return state.confirmDisplayStart(choice, resumingAt);
    });
    parts_.analytics.record(AnalyticsEvent::displayStartChosen(choice));
    parts_.log->info(LogCategory::onboarding, "Display start " + std::string(toToken(choice)) + " chosen");
    if (choice == DisplayStartChoice::atPowerOn && parts_.waiting) {
        co_await parts_.waiting->withdrawAdvertising();
        // Onboarding can end during the wait. deactivate() has then released the hold, and setting
        // it again here would leave it on after the onboarding.
        if (isActive_) {
            holdsAdvertising.publish(true);
        }
    }
}

asio::awaitable<void> OnboardingCoordinator::allowLocalNetworkPrompt() {
    // Before a role is confirmed the selected one decides. With neither, nothing happens.
    const auto role = machine_.role ? machine_.role : machine_.selectedRole;
    if (role == Role::display && parts_.waiting) {
        co_await parts_.waiting->allowAdvertising();
        holdsAdvertising.publish(false);
    }
    if (role == Role::computer && parts_.connection) {
        co_await parts_.connection->localNetworkPromptAllowed();
    }
}

void OnboardingCoordinator::watchAppActivation(std::function<asio::awaitable<void>(OnboardingCoordinator&)> action) {
    // One activation watch serves all steps, so a new one replaces the last. The action receives
    // the coordinator as an argument and should not capture a shared pointer to it, or the watch
    // would keep its own owner alive.
    activationWatch_.cancel();
    activationWatch_ = settingsfacade::follow(
        executor_, weak_from_this(), parts_.systemEvents->events(),
        [action = std::move(action)](OnboardingCoordinator& coordinator, const SystemEvent& event) -> asio::awaitable<void> {
            if (std::holds_alternative<SystemEvent::AppBecameActive>(event.value)) {
                co_await action(coordinator);
            }
        });
}

std::optional<OnboardingTransition> OnboardingCoordinator::advanceAutomatically(const OnboardingFacts& old) {
    const auto from = machine_.step();
    // Remembered because the machine may switch the connection while it advances; comparing the
    // two tells that case from an ordinary advance.
    const auto connection = machine_.connection;
    auto transition = machine_.advanceAutomatically(old, facts_);
    if (transition && from == OnboardingStep::cable && machine_.connection != connection) {
        parts_.log->info(LogCategory::onboarding,
                         "a computer's picture came over the network on the cable step: going on by the network");
        parts_.analytics.record(AnalyticsEvent::linkChosen(machine_.connection));
    }
    return transition;
}

asio::awaitable<void> OnboardingCoordinator::factsChanged(const OnboardingFacts& old) {
    // The caller has already changed facts_ and passes the values from before, so the machine can
    // see what is new. The snapshot is published even when the step stays the same, as the facts
    // are part of it.
    if (isActive_) {
        if (auto transition = advanceAutomatically(old)) {
            co_await handle(std::move(*transition));
        }
    }
    publish();
}

asio::awaitable<void> OnboardingCoordinator::apply(std::optional<OnboardingTransition> transition) {
    // Without a transition nothing is published. publish() comes after handle() has returned, when
    // this transition's count no longer holds it back.
    if (transition) {
        co_await handle(std::move(*transition));
        publish();
    }
}

} // namespace ov::app
