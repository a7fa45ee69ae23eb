#pragma once

#include "application/onboarding/OnboardingDrivers.h"
#include "application/services/StateBroadcast.h"
#include "core/account/DisplayAccountFacts.h"
#include "core/account/DisplayAccountStatus.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Task.h"
#include "core/peer/Role.h"
#include "core/session/OnboardingStep.h"
#include "core/settings/ApplicationState.h"
#include "core/updates/UpdateStatus.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ov {

class ClockService;
class DisplayAccountInstaller;
class DisplayAccountReader;
class LogSink;
class SystemEventSource;

/// How the last set-up ended when it did not end cancelled: failed with a cause, or done and the
/// machine about to restart.
struct DisplayAccountSetupOutcome {
    /// None: `restarting`.
    std::optional<DisplayAccountChangeFailure> failure;

    static DisplayAccountSetupOutcome restarting() { return {}; }
    static DisplayAccountSetupOutcome failed(DisplayAccountChangeFailure failure) { return {failure}; }
    bool isRestarting() const noexcept { return !failure; }
    friend bool operator==(const DisplayAccountSetupOutcome&, const DisplayAccountSetupOutcome&) = default;
};

/// Everything the Display account pages show.
struct DisplayAccountSetupState {
    std::optional<DisplayAccountFacts> facts;
    bool hadRecordAtLaunch = false;
    bool isReading = false;
    bool isSettingUp = false;
    bool isStopping = false;
    std::optional<DisplayAccountSetupOutcome> setUpOutcome;
    std::set<DisplayAccountChange> appliedChanges;
    bool stopFailed = false;
    bool keptAccount = false;
    /// A stop was asked while the account still exists; it waits until the account is deleted.
    bool stopWanted = false;
    /// The page shows the old account, which has to be deleted first.
    bool showsOldAccount = false;
    bool hasComputer = false;
    std::optional<OnboardingFlow> openFlow;

    /// While the facts are unknown, whether a record existed at launch.
    bool hasRecord() const noexcept { return facts ? facts->record.has_value() : hadRecordAtLaunch; }
    /// A record exists and both account lookups succeeded.
    bool canStop() const noexcept { return facts && facts->record && facts->accountsAreKnown(); }

    friend bool operator==(const DisplayAccountSetupState&, const DisplayAccountSetupState&) = default;
};

/// The controller behind the Display account's set-up page and settings section: it keeps one
/// `DisplayAccountSetupState` current, reads the facts, reports what blocks a set-up once per
/// visit of the page, and runs the privileged set-up and stop (one administrator batch each) with
/// their outcomes published, logged (category `app`) and recorded for analytics.
///
/// Every operation is called on the one executor given at construction (the main queue); the
/// asynchronous ones interleave only at their awaits. Whatever fails ends in the state, never in
/// an exception; two batches never run at once.
class DisplayAccountSetup final : public OnboardingDisplayAccountDriver,
                                  public std::enable_shared_from_this<DisplayAccountSetup> {
public:
    struct Services {
        std::shared_ptr<DisplayAccountReader> reader;
        std::shared_ptr<DisplayAccountInstaller> installer;
        std::function<asio::awaitable<InstallationID>()> installationID;
        std::shared_ptr<SystemEventSource> systemEvents;
        std::shared_ptr<ClockService> clock;
        std::shared_ptr<LogSink> log;
    };
    /// What the controller asks of the application state, the settings and analytics.
    struct Application {
        std::function<std::optional<Role>()> role;
        /// Stores onboarding complete with the display starting at power-on; returns the state before.
        std::function<asio::awaitable<ApplicationState>()> completeOnboardingStartingAtPowerOn;
        std::function<asio::awaitable<void>(ApplicationState)> restore;
        /// Holds the ordinary login item off while the Display account's own entry opens the program.
        std::function<asio::awaitable<void>(bool held)> holdOpenAtLogin;
        std::function<void(const AnalyticsEvent&)> record;
    };

    DisplayAccountSetup(asio::any_io_executor main, Services services, Application application,
                        AsyncQueue<ComputerPresence> computers, const std::optional<DisplayAccountRecord>& recordAtLaunch);
    ~DisplayAccountSetup() override;

    StateBroadcast<DisplayAccountSetupState>& states() noexcept { return states_; }

    /// Applies the login item's hold for a record and starts watching computers and activations.
    asio::awaitable<void> start();
    /// Reads the facts again; `showing` marks the state as reading until the read ends.
    asio::awaitable<void> refresh(bool showing);
    asio::awaitable<DisplayAccountAvailability> availability() override;
    asio::awaitable<void> beginStep(OnboardingFlow flow) override;
    asio::awaitable<void> endStep() override;
    asio::awaitable<void> stepAppeared();
    asio::awaitable<void> setUp(PrivilegedPrompt prompt);
    asio::awaitable<void> stop(PrivilegedPrompt prompt);

private:
    template <class Change>
    void update(Change&& change);
    void reportBlockers(const std::vector<DisplayAccountBlocker>& blockers, const DisplayAccountFacts& facts);
    void applyProgress(DisplayAccountSetUpProgress progress, const std::vector<DisplayAccountChange>& changes);
    /// The batch ran: the machine restarts into the account.
    void setUpDone(const std::vector<DisplayAccountChange>& changes, bool repair);
    /// The batch failed or was cancelled: the onboarding state goes back to `before` and the facts
    /// are read again.
    asio::awaitable<void> setUpFailed(DisplayAccountChangeFailure failure, bool repair, ApplicationState before);

    asio::any_io_executor main_;
    StateBroadcast<DisplayAccountSetupState> states_;
    Services services_;
    Application application_;
    std::optional<AsyncQueue<ComputerPresence>> computers_;
    std::set<DisplayAccountBlocker> reportedBlockers_;
    std::int64_t readsShown_ = 0;
    std::vector<Task<void>> watches_;
};

} // namespace ov
