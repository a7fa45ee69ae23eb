/*
 * Drives the set-up and removal of the Display account from one published state, whose busy flags
 * also keep two batches apart. Edits go through update, which adjusts the old-account flags before
 * publishing. Both setUp and stop test the flags, read the facts again, test once more, raise
 * their flag with no await in between, run the installer and then publish how it ended. Progress
 * reports and event watchers hold the controller weakly, so waiting for the next one does not keep
 * it alive.
 */
#include "application/account/DisplayAccountSetup.h"

#include "core/account/DisplayAccountFactsDescription.h"
#include "core/analytics/AccountFilesAnalytics.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemPorts.h"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace ov {

DisplayAccountSetup::DisplayAccountSetup(asio::any_io_executor main, Services services, Application application,
                                         AsyncQueue<ComputerPresence> computers,
                                         const std::optional<DisplayAccountRecord>& recordAtLaunch)
    : main_(std::move(main)), states_([&] {
          DisplayAccountSetupState first;
          first.hadRecordAtLaunch = recordAtLaunch.has_value();
          return first;
      }()),
      services_(std::move(services)), application_(std::move(application)), computers_(std::move(computers)) {}

DisplayAccountSetup::~DisplayAccountSetup() = default;

// Edits a copy of the state and publishes it once, so observers do not see the change without the
// flags that follow from it.
template <class Change>
void DisplayAccountSetup::update(Change&& change) {
    auto state = states_.value();
    change(state);
    // With no record left there is nothing to stop, so a waiting stop ends here once a refresh
    // finds the record gone.
    if (state.facts && !state.facts->record) {
        state.stopWanted = false;
        state.showsOldAccount = false;
    } else if (state.facts && displayAccountOwnership(*state.facts) == DisplayAccountOwnership::ours && !state.isSettingUp &&
               !(state.setUpOutcome && state.setUpOutcome->isRestarting())) {
        // This rule can turn the old-account page on but not off. It is skipped during a set-up
        // and while a restart is due, when an account of ours is the expected result and not a
        // leftover.
        if (state.openFlow || state.stopWanted || state.keptAccount) {
            state.showsOldAccount = true;
        }
    }
    states_.publish(std::move(state));
}

asio::awaitable<void> DisplayAccountSetup::start() {
    // No facts have been read yet, so hasRecord answers from the record known at launch.
    co_await application_.holdOpenAtLogin(states_.value().hasRecord());
    std::weak_ptr<DisplayAccountSetup> weak = weak_from_this();
    if (computers_) {
        watches_.push_back(spawnTask(main_, [weak, computers = std::move(*computers_)]() mutable -> asio::awaitable<void> {
            while (auto presence = co_await computers.next()) {
                auto self = weak.lock();
                if (!self) {
                    co_return;
                }
                self->update([&](DisplayAccountSetupState& s) { s.hasComputer = *presence != ComputerPresence::none; });
            }
        }));
        // The queue now belongs to the task, so the emptied optional is cleared and this branch
        // runs once.
        computers_.reset();
    }
    if (services_.systemEvents) {
        watches_.push_back(spawnTask(main_, [weak, events = services_.systemEvents->events()]() mutable -> asio::awaitable<void> {
            while (auto event = co_await events.next()) {
                if (!std::holds_alternative<SystemEvent::AppBecameActive>(event->value)) {
                    continue;
                }
                auto self = weak.lock();
                if (!self) {
                    co_return;
                }
                // Coming back to the program refreshes facts that were read before, for example
                // after the account was deleted in the Users settings. It does not trigger the
                // first read.
                if (self->states_.value().facts) {
                    co_await self->refresh(false);
                }
            }
        }));
    }
}

asio::awaitable<void> DisplayAccountSetup::refresh(bool showing) {
    auto self = shared_from_this();
    if (showing) {
        // A counter lets shown reads overlap: with two running, the first to end lowers it from 2
        // to 1 and isReading stays true until the second brings it to 0.
        ++readsShown_;
        update([](DisplayAccountSetupState& s) { s.isReading = true; });
    }
    auto facts = co_await services_.reader->facts();
    if (showing) {
        --readsShown_;
    }
    update([&](DisplayAccountSetupState& s) {
        s.facts = facts;
        s.isReading = readsShown_ > 0;
    });
    co_await application_.holdOpenAtLogin(facts.record.has_value());
    co_await asio::post(main_, asio::use_awaitable);
    reportBlockers(DisplayAccountBlockers::of(facts), facts);
}

asio::awaitable<DisplayAccountAvailability> DisplayAccountSetup::availability() {
    // Facts already held are used as they are, so the answer can be older than the system's
    // present state.
    if (!states_.value().facts) {
        co_await refresh(false);
    }
    const auto facts = states_.value().facts;
    co_return facts ? DisplayAccountAvailability::assess(*facts) : DisplayAccountAvailability::available();
}

asio::awaitable<void> DisplayAccountSetup::beginStep(OnboardingFlow flow) {
    update([&](DisplayAccountSetupState& s) {
        s.openFlow = flow;
        if (!s.isSettingUp && !s.isStopping) {
            s.setUpOutcome.reset();
        }
    });
    co_return;
}

asio::awaitable<void> DisplayAccountSetup::endStep() {
    update([](DisplayAccountSetupState& s) { s.openFlow.reset(); });
    co_return;
}

asio::awaitable<void> DisplayAccountSetup::stepAppeared() {
    // A new visit of the page may report the same blockers again.
    reportedBlockers_.clear();
    // The flag is first reset to whether a stop is waiting; update may still turn it on in the
    // same pass if its old-account rule applies.
    update([](DisplayAccountSetupState& s) { s.showsOldAccount = s.stopWanted; });
    application_.record(AnalyticsEvent::screenAppeared(AnalyticsScreen::of(AnalyticsScreen::Kind::displayAccountSetup)));
    // The page shows a reading state when no facts are held yet; otherwise the old facts stay
    // visible while new ones load.
    co_await refresh(!states_.value().facts.has_value());
}

void DisplayAccountSetup::reportBlockers(const std::vector<DisplayAccountBlocker>& blockers, const DisplayAccountFacts& facts) {
    if (!states_.value().openFlow || blockers.empty()) {
        return;
    }
    for (const auto blocker : blockers) {
        // The insert succeeds once per blocker and visit, so two refreshes that find the same
        // blocker log and record it once.
        if (reportedBlockers_.insert(blocker).second) {
            services_.log->warning(LogCategory::app, "the Display account step is blocked: " + std::string(toToken(blocker)) +
                                                         "; " + logDescription(facts));
            application_.record(AnalyticsEvent::displayAccountBlocked(blocker));
        }
    }
}

void DisplayAccountSetup::applyProgress(DisplayAccountSetUpProgress progress, const std::vector<DisplayAccountChange>& changes) {
    const auto applied = progress.applied(changes);
    const auto state = states_.value();
    // Reports that arrive after the batch has ended are dropped, and so are those that add
    // nothing. With changes A and B applied, a report of A publishes nothing, while one of A, B
    // and C adds C.
    if (!state.isSettingUp || std::ranges::includes(state.appliedChanges, applied)) {
        return;
    }
    update([&](DisplayAccountSetupState& s) { s.appliedChanges.insert(applied.begin(), applied.end()); });
}

asio::awaitable<void> DisplayAccountSetup::setUp(PrivilegedPrompt prompt) {
    auto self = shared_from_this();
    {
        const auto state = states_.value();
        if (state.isSettingUp || state.isStopping || (state.setUpOutcome && state.setUpOutcome->isRestarting())) {
            co_return;
        }
    }
    if (application_.role() != Role::display) {
        co_return;
    }
    // The blockers are judged on fresh facts, since the account may have changed since the page
    // last read them.
    co_await refresh(false);
    const auto state = states_.value();
    // Tested again after the refresh: a second request that arrived meanwhile must not start a
    // second batch beside the first.
    if (!state.facts || !DisplayAccountBlockers::of(*state.facts).empty() || state.isSettingUp || state.isStopping) {
        co_return;
    }
    // This copy feeds the change list, the repair flag and the plan, so all three agree even if a
    // refresh replaces the facts in the state during the awaits below.
    const auto facts = *state.facts;
    update([](DisplayAccountSetupState& s) {
        s.isSettingUp = true;
        s.setUpOutcome.reset();
        s.appliedChanges.clear();
    });
    const auto changes = DisplayAccountChanges::of(facts);
    const bool repair = facts.record.has_value();
    services_.log->info(LogCategory::app, "setting up the Display account; " + logDescription(facts));
    // The onboarding state is stored before the batch because success leads to a restart. The
    // earlier state is kept so that a failure can put it back.
    const auto before = co_await application_.completeOnboardingStartingAtPowerOn();
    co_await application_.holdOpenAtLogin(true);
    const auto identity = co_await services_.installationID();
    const auto plan = DisplayAccountPlan::setUp(facts, identity, services_.clock->wallTime());

    std::weak_ptr<DisplayAccountSetup> weak = self;
    // The callback touches no member itself; it posts to the main executor, where the state may be
    // changed.
    auto report = [weak, main = main_, changes](DisplayAccountSetUpProgress progress) {
        asio::post(main, [weak, changes, progress] {
            if (auto controller = weak.lock()) {
                controller->applyProgress(progress, changes);
            }
        });
    };
    // C++ does not allow co_await inside a catch handler, so the failure is carried out of it and
    // handled below.
    std::optional<DisplayAccountChangeFailure> failure;
    try {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = services_.installer->setUp(plan, prompt, std::move(report));
        co_await std::move(running);
    } catch (const DisplayAccountChangeError& error) {
        failure = error.failure();
    }
    // Progress reports are posted to the same executor, so on a queue that keeps its order those
    // already waiting are applied while isSettingUp is still true.
    co_await asio::post(main_, asio::use_awaitable);

    if (!failure) {
        setUpDone(changes, repair);
        co_return;
    }
    // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
    auto undoing = setUpFailed(*failure, repair, before);
    co_await std::move(undoing);
}

void DisplayAccountSetup::setUpDone(const std::vector<DisplayAccountChange>& changes, bool repair) {
    application_.record(AnalyticsEvent::displayAccountSetUp({DisplayAccountSetUpOutcome::done, repair}));
    if (states_.value().openFlow == OnboardingFlow::firstRun) {
        application_.record(AnalyticsEvent::onboardingFinished(Role::display, true));
    }
    services_.log->info(LogCategory::app, "the Display account is set up; this machine restarts");
    update([&](DisplayAccountSetupState& s) { s.keptAccount = false; });
    // Clearing isSettingUp and setting the restarting outcome belong in one update. Between two
    // separate ones, the old-account rule could match the new account and show it as one to
    // delete.
    update([&](DisplayAccountSetupState& s) {
        s.isSettingUp = false;
        s.setUpOutcome = DisplayAccountSetupOutcome::restarting();
        // The full list replaces what the progress reports gathered, so the page shows each change
        // as applied even if the last report did not arrive.
        s.appliedChanges = std::set<DisplayAccountChange>(changes.begin(), changes.end());
    });
}

asio::awaitable<void> DisplayAccountSetup::setUpFailed(DisplayAccountChangeFailure failure, bool repair,
                                                       ApplicationState before) {
    auto self = shared_from_this();
    application_.record(AnalyticsEvent::displayAccountSetUp({displayAccountSetUpOutcome(failure), repair}));
    services_.log->warning(LogCategory::app, "the Display account was not set up: " + std::string(toToken(failure)));
    // The restore runs while isSettingUp is still true, so no new set-up can start and have its
    // stored onboarding state overwritten.
    auto restoring = application_.restore(before);
    co_await std::move(restoring);
    // Cancelling says nothing new about the account, so keptAccount keeps its value; any other
    // failure sets it or clears it.
    if (failure != DisplayAccountChangeFailure::cancelled) {
        update([&](DisplayAccountSetupState& s) { s.keptAccount = failure == DisplayAccountChangeFailure::accountKept; });
    }
    update([&](DisplayAccountSetupState& s) {
        s.isSettingUp = false;
        if (failure == DisplayAccountChangeFailure::cancelled) {
            s.setUpOutcome.reset();
        } else {
            s.setUpOutcome = DisplayAccountSetupOutcome::failed(failure);
        }
        s.appliedChanges.clear();
    });
    // This reads what the batch left behind and also sets the login hold, raised before the batch,
    // to match whether a record exists.
    co_await refresh(false);
}

asio::awaitable<void> DisplayAccountSetup::stop(PrivilegedPrompt prompt) {
    auto self = shared_from_this();
    {
        const auto state = states_.value();
        // A stop is also refused while a computer is present.
        if (state.isSettingUp || state.isStopping || state.hasComputer) {
            co_return;
        }
    }
    co_await refresh(false);
    const auto state = states_.value();
    // canStop ensures that both the facts and their record exist, which the dereferences below
    // rely on.
    if (!state.canStop() || state.isSettingUp || state.isStopping) {
        co_return;
    }
    const auto facts = *state.facts;
    // While the account is still ours the installer is not called. The wish is stored in
    // stopWanted, and the person has to ask again once the account is deleted, because clearing
    // the flag starts no batch.
    if (displayAccountOwnership(facts) == DisplayAccountOwnership::ours) {
        services_.log->info(LogCategory::app, "Stop Using waits until the Display account is deleted in the Users settings");
        update([](DisplayAccountSetupState& s) { s.stopWanted = true; });
        co_return;
    }
    update([](DisplayAccountSetupState& s) {
        s.isStopping = true;
        s.stopFailed = false;
    });
    services_.log->info(LogCategory::app, "stopping the Display account; " + logDescription(facts));
    const auto restore = DisplayAccountPlan::stop(*facts.record, facts);
    std::optional<DisplayAccountChangeFailure> failure;
    try {
        auto running = services_.installer->stop(restore, prompt);
        co_await std::move(running);
    } catch (const DisplayAccountChangeError& error) {
        failure = error.failure();
    }
    co_await asio::post(main_, asio::use_awaitable);
    if (!failure) {
        services_.log->info(LogCategory::app, "the Display account was removed");
        application_.record(AnalyticsEvent::displayAccountStopped(DisplayAccountStopOutcome::done));
        update([](DisplayAccountSetupState& s) {
            s.isStopping = false;
            s.stopFailed = false;
            s.keptAccount = false;
        });
    } else {
        const auto outcome = displayAccountStopOutcome(*failure);
        services_.log->warning(LogCategory::app, "the Display account was not removed: " + std::string(toToken(*failure)));
        application_.record(AnalyticsEvent::displayAccountStopped(outcome));
        update([&](DisplayAccountSetupState& s) {
            s.isStopping = false;
            s.stopFailed = outcome == DisplayAccountStopOutcome::failed;
            // A cancelled stop leaves keptAccount as it was and does not count as failed. An
            // accountKept outcome sets keptAccount, also with stopFailed false.
            if (outcome != DisplayAccountStopOutcome::cancelled) {
                s.keptAccount = outcome == DisplayAccountStopOutcome::accountKept;
            }
        });
    }
    // After a successful stop this read finds the record gone, and update then clears the
    // waiting-stop and old-account flags.
    co_await refresh(false);
}

} // namespace ov
