#pragma once

#include "core/analytics/AnalyticsEvent.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogOnChangeFilter.h"
#include "core/logging/LogSink.h"
#include "core/session/OnboardingStep.h"
#include "core/updates/UpdateStatus.h"
#include "ports/power/PowerService.h"
#include "ports/system/PermissionPorts.h"

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::app {

/// Lets a display that nobody uses take its own updates: it watches the update status, whether a
/// computer is connected (or has just left to install its own update), whether an onboarding flow
/// is open, whether the panel sleeps and whether the program can replace itself without an
/// administrator, and from these facts decides, through the quiet-time rule and the follow rule of
/// the core, when to check for, download and install an update through the update port.
///
/// Promises: no decision is taken before the status, the computers, the onboarding and the panel
/// have each been observed once; one decision pass runs at a time, and changes that arrive while a
/// pass runs collapse into one more pass; a retry is re-decided at its time even when nothing else
/// changed; computers are held off from the first decision of a follow until the pass that ends it.
/// Everything runs on the strand given at construction.
class UnattendedUpdates final : public std::enable_shared_from_this<UnattendedUpdates> {
public:
    struct Collaborators {
        std::shared_ptr<UpdateService> updates;
        std::shared_ptr<PowerService> power;
        /// The stage's computer presence, current value first.
        std::function<AsyncQueue<ComputerPresence>()> computers;
        /// The onboarding flow that is due; a present one counts as open.
        std::function<AsyncQueue<std::optional<OnboardingFlow>>()> onboardingFlows;
        /// Holds (true) or releases (false) computers for an update; answers the presence after it.
        std::function<asio::awaitable<ComputerPresence>(bool)> holdComputers;
        std::shared_ptr<ClockService> clock;
        std::function<void(const AnalyticsEvent&)> analytics;
        std::shared_ptr<LogSink> log;
    };

    /// What has been observed; every field absent until first seen.
    struct Observations {
        std::optional<UpdateStatus> status;
        std::optional<ComputerPresence> computers;
        std::optional<bool> isFlowOpen;
        std::optional<bool> isScreenAsleep;
        std::optional<WallClockDate> lastInstallAttempt;

        bool operator==(const Observations&) const = default;
    };

    /// Starts nothing.
    static std::shared_ptr<UnattendedUpdates> make(asio::any_io_executor strand, Collaborators collaborators);

    /// Starts watching once; later calls do nothing. On the strand.
    asio::awaitable<void> start();
    /// Ends the watches and the retry timer; a stopped instance is not started again. Computers held
    /// by a follow stay held (the role's quit follows). On the strand.
    void stop();

private:
    UnattendedUpdates(asio::any_io_executor strand, Collaborators collaborators);

    /// Writes an observation; one signal when it changed anything.
    void observe(const std::function<void(Observations&)>& write);
    void computerRule(ComputerPresence presence);
    void powerRule(PowerEvent event);
    asio::awaitable<void> decide();
    asio::awaitable<std::optional<UnattendedUpdateDecision>> followedDecision(const UnattendedUpdateFacts& facts,
                                                                              WallClockDate now);
    void scheduleRetry(WallClockDate date);
    void retryByFollowDeadline();
    void cancelRetry();

    asio::any_io_executor strand_;
    Collaborators with_;
    /// Signals for a decision pass: the queue keeps the newest one only; the pass task owns it.
    std::optional<AsyncQueue<bool>> changesQueue_;
    AsyncQueue<bool>::Feeder changes_;
    Observations observations_;
    bool isSystemAsleep_ = false;
    LogOnChangeFilter<bool> authorizationAnswers_;
    bool isStarted_ = false;
    std::vector<Task<void>> watches_;
    std::optional<Task<void>> retry_;
    bool isRetryDue_ = false;
    std::optional<WallClockDate> announcedRetry_;
    bool isHoldingComputers_ = false;
    std::optional<ComputerUpdateFollow> follow_;
    std::optional<UnattendedUpdateFacts> decided_;
};

} // namespace ov::app
