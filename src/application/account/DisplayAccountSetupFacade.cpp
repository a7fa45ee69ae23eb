/*
 * Turns the set-up controller's states into the snapshots the set-up page is drawn from, and
 * carries the page's intents back as tasks on the main executor. `make` publishes the current
 * state and then starts a task that publishes each further one. The intents leave the published
 * snapshot alone; a change shows once the controller states it. `GeneralDisplayAccount` follows
 * nothing and reads the controller's latest state when called.
 */
#include "application/account/DisplayAccountSetupFacade.h"

#include "ports/system/SystemPorts.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {
namespace display_account_facade {
namespace {

// Gives nothing unless the state asks for the old account to be shown. Without facts the account
// can't be known as ours, so a shown one then reads as `deleted`, not `toDelete`.
std::optional<OldDisplayAccount> oldAccountOf(const DisplayAccountSetupState& state) {
    if (!state.showsOldAccount) {
        return std::nullopt;
    }
    const bool ours = state.facts && displayAccountOwnership(*state.facts) == DisplayAccountOwnership::ours;
    return ours ? OldDisplayAccount::toDelete : OldDisplayAccount::deleted;
}

/// Runs `work` as a task of its own on `main` and waits for it: the caller's cancellation leaves
/// the call running.
/// (Callers name the awaitable before awaiting it: GCC 12 destroys a temporary argument of a
/// coroutine inside co_await twice.)
asio::awaitable<void> onMain(const asio::any_io_executor& main, std::function<asio::awaitable<void>()> work) {
    auto task = spawnTask(main, std::move(work));
    // The task is released before the wait, so the end of this coroutine's frame doesn't take the
    // work down with it. Callers must therefore pass work that owns what it uses.
    auto handle = task.release();
    co_await handle.result();
}

} // namespace
} // namespace display_account_facade

DisplayAccountSetupSnapshot LiveDisplayAccountSetupFacade::snapshot(const DisplayAccountSetupState& state,
                                                                    bool canMoveToInstalledPlace) {
    DisplayAccountSetupSnapshot snapshot;
    snapshot.isChecked = state.facts.has_value();
    // Without facts the blockers stay empty, which alone would look ready; `isChecked` is false
    // then and keeps `canSetUp` false.
    if (state.facts) {
        snapshot.blockers = DisplayAccountBlockers::of(*state.facts);
        snapshot.diskEncryptionOn = state.facts->diskEncryptionOn;
        snapshot.changes = DisplayAccountChanges::of(*state.facts);
        // Major version 12 gives `systemPreferences` and 13 gives `systemSettings`; with no facts
        // the default, `systemSettings`, stays.
        snapshot.settingsApp = state.facts->systemVersion.major < 13 ? SettingsAppStyle::systemPreferences
                                                                     : SettingsAppStyle::systemSettings;
    }
    snapshot.oldAccount = display_account_facade::oldAccountOf(state);
    snapshot.appliedChanges = state.appliedChanges;
    snapshot.isReading = state.isReading;
    snapshot.isBusy = state.isSettingUp;
    snapshot.outcome = state.setUpOutcome;
    snapshot.offersWhenOpened = state.openFlow == OnboardingFlow::firstRun;
    snapshot.canMoveToInstalledPlace = canMoveToInstalledPlace;
    return snapshot;
}

// `published_` is declared after `setup_`, so it is built from the member already filled; the
// `setup` parameter has been moved from by then. `setup` must not be null, as its state is read
// here.
LiveDisplayAccountSetupFacade::LiveDisplayAccountSetupFacade(asio::any_io_executor main, std::shared_ptr<DisplayAccountSetup> setup,
                                                             Onboarding onboarding,
                                                             std::shared_ptr<SystemSettingsOpener> systemSettings,
                                                             bool canMoveToInstalledPlace)
    : main_(std::move(main)), setup_(std::move(setup)), onboarding_(std::move(onboarding)),
      systemSettings_(std::move(systemSettings)), canMoveToInstalledPlace_(canMoveToInstalledPlace),
      published_(snapshot(setup_->states().value(), canMoveToInstalledPlace)) {}

std::shared_ptr<LiveDisplayAccountSetupFacade> LiveDisplayAccountSetupFacade::make(
    asio::any_io_executor main, std::shared_ptr<DisplayAccountSetup> setup, Onboarding onboarding,
    std::shared_ptr<SystemSettingsOpener> systemSettings, bool canMoveToInstalledPlace) {
    auto facade = std::make_shared<LiveDisplayAccountSetupFacade>(std::move(main), std::move(setup), std::move(onboarding),
                                                                  std::move(systemSettings), canMoveToInstalledPlace);
    // Following can't start in the constructor: `weak_from_this` gives an empty pointer until a
    // `shared_ptr` owns the object.
    facade->follow();
    return facade;
}

void LiveDisplayAccountSetupFacade::follow() {
    std::weak_ptr<LiveDisplayAccountSetupFacade> weak = weak_from_this();
    // The stream is opened here, before the task first runs. The facade owns the task, so the task
    // holds the facade only weakly, and locks it just while it publishes; a strong capture would
    // keep both alive in a cycle.
    observation_.emplace(spawnTask(main_, [weak, states = setup_->states().stream()]() mutable -> asio::awaitable<void> {
        while (auto state = co_await states.next()) {
            auto self = weak.lock();
            if (!self) {
                co_return;
            }
            self->published_.setValue(snapshot(*state, self->canMoveToInstalledPlace_));
        }
    }));
}

void LiveDisplayAccountSetupFacade::appeared() {
    // Captures the controller, not `this`, so the step still reaches it if the facade goes first.
    asio::co_spawn(main_, [setup = setup_]() -> asio::awaitable<void> { co_await setup->stepAppeared(); }, asio::detached);
}

asio::awaitable<void> LiveDisplayAccountSetupFacade::setUp(PrivilegedPrompt prompt) {
    auto call = display_account_facade::onMain(main_, [setup = setup_, prompt]() -> asio::awaitable<void> {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = setup->setUp(prompt);
        co_await std::move(running);
    });
    co_await std::move(call);
}

// Only opens the settings pane; nothing here changes the encryption itself.
asio::awaitable<void> LiveDisplayAccountSetupFacade::turnOffDiskEncryption() {
    auto call = display_account_facade::onMain(main_, [opener = systemSettings_]() -> asio::awaitable<void> { co_await opener->open(SystemSettingsPane::diskEncryption); });
    co_await std::move(call);
}

asio::awaitable<void> LiveDisplayAccountSetupFacade::openUsersAndGroups() {
    auto call = display_account_facade::onMain(main_, [opener = systemSettings_]() -> asio::awaitable<void> {
        co_await opener->open(SystemSettingsPane::usersAndGroups);
    });
    co_await std::move(call);
}

asio::awaitable<void> LiveDisplayAccountSetupFacade::moveToInstalledPlace() {
    auto call = display_account_facade::onMain(main_, onboarding_.moveToInstalledPlace);
    co_await std::move(call);
}

asio::awaitable<void> LiveDisplayAccountSetupFacade::useWhenOpenedInstead() {
    auto call = display_account_facade::onMain(main_, onboarding_.useWhenOpenedInstead);
    co_await std::move(call);
}

asio::awaitable<void> LiveDisplayAccountSetupFacade::tryAgain() {
    auto call = display_account_facade::onMain(main_, [setup = setup_]() -> asio::awaitable<void> { co_await setup->refresh(true); });
    co_await std::move(call);
}

DisplayAccountSection GeneralDisplayAccount::section() const {
    DisplayAccountSection section;
    // A null controller stands for the Display account itself: there are no facts to wait for, so
    // the section counts as checked.
    if (!setup_) {
        section.status = {DisplayAccountStatus::ThisIsTheDisplayAccount{}};
        section.isChecked = true;
        section.canStop = true;
        return section;
    }
    const auto state = setup_->states().value();
    const bool ours = state.facts && displayAccountOwnership(*state.facts) == DisplayAccountOwnership::ours;
    // Facts decide the status once they are read. Before that, a record seen at launch gives
    // `Ready` and no record gives `NotSetUp` with set-up available; `isChecked` stays false to
    // mark both as provisional.
    if (state.facts) {
        section.status = DisplayAccountStatus::assess({DisplayAccountEnvironment::Ordinary{state.facts->record}}, *state.facts);
    } else if (state.hadRecordAtLaunch) {
        section.status = {DisplayAccountStatus::Ready{}};
    } else {
        section.status = {DisplayAccountStatus::NotSetUp{DisplayAccountAvailability::available()}};
    }
    section.isChecked = state.facts.has_value();
    section.canStop = state.canStop();
    section.hasComputer = state.hasComputer;
    // Unlike on the set-up page, a running stop counts as busy here too.
    section.isBusy = state.isSettingUp || state.isStopping;
    section.stopFailed = state.stopFailed;
    // A kept account whose facts aren't read, or no longer show it as ours, isn't reported as
    // kept.
    section.accountKept = state.keptAccount && ours;
    section.accountExists = ours;
    section.oldAccount = display_account_facade::oldAccountOf(state);
    return section;
}

bool GeneralDisplayAccount::holdsOpenAtLogin() const { return setup_ && setup_->states().value().hasRecord(); }

} // namespace ov
