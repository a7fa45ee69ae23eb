/*
 * Turns streams of observations into update steps that run without anyone at the display. Watches
 * write what they see through `observe`, which signals the one task that runs `decide`, and that
 * pass reads the facts, picks a step and calls the update port. A follow, begun when a computer
 * leaves to update itself, is asked first; the ordinary rule decides only when no follow does. The
 * retry timer feeds the same signal queue, so timed and observed causes share one path. The state
 * has no lock and relies on the strand.
 */
#include "app/UnattendedUpdates.h"

#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace ov::app {

namespace {

constexpr auto unattendedLog = LogCategory::updates;

/// "2027-01-01 06:00:00 +0000": the date in UTC to the second, with the offset.
std::string standardDescription(WallClockDate date) {
    // Rounding down keeps dates before 1970 in the right second: -0.5 becomes -1, which prints as
    // 1969-12-31 23:59:59.
    const double unix = std::floor(date.unixSeconds());
    std::time_t seconds = 0;
    // Converting a double that `time_t` cannot hold is undefined, so NaN, infinities and values
    // from 1e15 in size leave `seconds` at 0 and print as 1970-01-01 00:00:00.
    if (std::isfinite(unix) && unix > -1e15 && unix < 1e15) {
        seconds = static_cast<std::time_t>(unix);
    }
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

} // namespace

// The constructor is private, which `std::make_shared` cannot reach, hence the plain `new`. Shared
// ownership is required: the tasks hold the instance through `weak_from_this`.
std::shared_ptr<UnattendedUpdates> UnattendedUpdates::make(asio::any_io_executor strand, Collaborators collaborators) {
    return std::shared_ptr<UnattendedUpdates>(new UnattendedUpdates(std::move(strand), std::move(collaborators)));
}

// `changes_` is the feeder of `changesQueue_`, so the queue has to be declared, and thereby
// initialised, before it.
UnattendedUpdates::UnattendedUpdates(asio::any_io_executor strand, Collaborators collaborators)
    : strand_(std::move(strand)), with_(std::move(collaborators)),
      changesQueue_(std::in_place, StreamBuffering::bufferingNewest(1)), changes_(changesQueue_->feeder()) {}

// Compares the whole record before and after the write, so writing a value that is already there,
// such as false over false, causes no pass.
void UnattendedUpdates::observe(const std::function<void(Observations&)>& write) {
    const auto before = observations_;
    write(observations_);
    if (observations_ != before) {
        changes_.push(true);
    }
}

asio::awaitable<void> UnattendedUpdates::start() {
    // The flag is set before the first suspension, so a second call made while the first still
    // waits for the console state returns at once.
    if (std::exchange(isStarted_, true)) {
        co_return;
    }
    // Both streams are opened before the wait below and read only after its answer is written, so
    // a power event overrides the initial screen state and not the other way round.
    auto statuses = with_.updates->statusUpdates();
    auto events = with_.power->events();
    const auto console = co_await with_.power->consoleState();
    observe([&](Observations& o) { o.isScreenAsleep = console.isMainDisplayAsleep; });

    const std::weak_ptr<UnattendedUpdates> weak = weak_from_this();
    // Each watch holds the instance weakly and ends with its stream.
    auto watch = [this, weak]<class Value>(AsyncQueue<Value> stream,
                                           std::function<void(UnattendedUpdates&, Value)> act) {
        watches_.push_back(spawnTask(
            strand_, [weak, stream = std::move(stream), act = std::move(act)]() mutable -> asio::awaitable<void> {
                while (auto next = co_await stream.next(asio::use_awaitable)) {
                    if (auto self = weak.lock()) {
                        act(*self, std::move(*next));
                    }
                }
            }));
    };
    watch.template operator()<UpdateStatus>(std::move(statuses), [](UnattendedUpdates& self, UpdateStatus status) {
        self.observe([&](Observations& o) { o.status = status; });
    });
    watch.template operator()<ComputerPresence>(
        with_.computers(), [](UnattendedUpdates& self, ComputerPresence p) { self.computerRule(p); });
    watch.template operator()<std::optional<OnboardingFlow>>(
        with_.onboardingFlows(), [](UnattendedUpdates& self, std::optional<OnboardingFlow> flow) {
            self.observe([&](Observations& o) { o.isFlowOpen = flow.has_value(); });
        });
    watch.template operator()<PowerEvent>(std::move(events),
                                          [](UnattendedUpdates& self, PowerEvent event) { self.powerRule(event); });
    // The next signal is read only after `decide` has finished, which keeps passes from
    // overlapping. The instance is held strongly just for the length of a pass, so a waiting task
    // does not keep it alive.
    watches_.push_back(
        spawnTask(strand_, [weak, changes = std::move(*changesQueue_)]() mutable -> asio::awaitable<void> {
            while (co_await changes.next(asio::use_awaitable)) {
                auto self = weak.lock();
                if (!self) {
                    co_return;
                }
                co_await self->decide();
            }
        }));
    co_return;
}

void UnattendedUpdates::stop() {
    watches_.clear();
    cancelRetry();
}

void UnattendedUpdates::computerRule(ComputerPresence presence) {
    // Has to run before the new presence is written, since it compares with the old one. A
    // repeated `updating` starts no second follow, even after the first has ended; the presence
    // must change to something else in between.
    if (presence == ComputerPresence::updating && observations_.computers != ComputerPresence::updating && !follow_) {
        follow_.emplace(with_.clock->wallTime());
        with_.log->info(unattendedLog,
                        "A Computer quit to install its update: this Display installs its own if it can");
    }
    observe([&](Observations& o) { o.computers = presence; });
}

void UnattendedUpdates::powerRule(PowerEvent event) {
    switch (event) {
    case PowerEvent::systemWillSleep:
        isSystemAsleep_ = true;
        // A screen sleep reported after this still counts as awake, because `isSystemAsleep_` is
        // already set.
        observe([](Observations& o) { o.isScreenAsleep = false; });
        break;
    case PowerEvent::systemDidWake:
        isSystemAsleep_ = false;
        observe([](Observations& o) { o.isScreenAsleep = false; });
        break;
    case PowerEvent::screensDidSleep:
        // Screens that sleep because the whole system sleeps do not count.
        observe([this](Observations& o) { o.isScreenAsleep = !isSystemAsleep_; });
        break;
    case PowerEvent::screensDidWake:
        observe([](Observations& o) { o.isScreenAsleep = false; });
        break;
    default:
        break;
    }
}

asio::awaitable<void> UnattendedUpdates::decide() {
    // Awaited before the observations are read: from there to the finished facts nothing suspends,
    // so they form one consistent snapshot.
    const bool installs = co_await with_.updates->installsWithoutAuthorization();
    // The task may have been cancelled during the wait, and a stopped instance must not go on to
    // install.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
        co_return;
    }
    const auto& o = observations_;
    if (!o.status || !o.computers || !o.isFlowOpen || !o.isScreenAsleep) {
        co_return;
    }
    UnattendedUpdateFacts facts;
    facts.status = *o.status;
    facts.computers = *o.computers;
    facts.isSetupOpen = *o.isFlowOpen;
    facts.isScreenAsleep = *o.isScreenAsleep;
    facts.installsWithoutAuthorization = installs;
    facts.lastInstallAttempt = o.lastInstallAttempt;
    // Unchanged facts need no new decision unless the retry timer fired: then only the time has
    // moved on, which the facts do not contain.
    if (decided_ == facts && !isRetryDue_) {
        co_return;
    }
    isRetryDue_ = false;
    // The filter stands first so that it sees a true answer too, though only a false one is
    // logged.
    if (authorizationAnswers_.admits(installs) && !installs) {
        with_.log->info(unattendedLog, "Replacing the app here needs an administrator's password, so this Display does "
                                       "not update by itself");
    }
    const auto now = with_.clock->wallTime();
    const auto followed = co_await followedDecision(facts, now);
    const auto decision = followed ? *followed : UnattendedUpdatePolicy::decide(facts, now);
    const std::string reason = followed ? "Its Computer is updating" : "Nobody uses this Display";
    switch (decision.kind()) {
    case UnattendedUpdateDecision::Kind::waitUntil:
        scheduleRetry(decision.date());
        // Passes that arrive at the same date again still renew the timer but do not repeat the
        // log line.
        if (!followed && announcedRetry_ != decision.date()) {
            announcedRetry_ = decision.date();
            with_.log->info(unattendedLog, "The last install did not finish; the next try is at " +
                                               standardDescription(decision.date()));
        }
        break;
    case UnattendedUpdateDecision::Kind::none:
        cancelRetry();
        break;
    case UnattendedUpdateDecision::Kind::check:
        // Set before the port is called, so the follow's deadline brings a new pass even if no
        // observation changes afterwards.
        retryByFollowDeadline();
        with_.log->info(unattendedLog, reason + ": checking for an update");
        co_await with_.updates->checkForUpdates();
        break;
    case UnattendedUpdateDecision::Kind::download:
        retryByFollowDeadline();
        with_.log->info(unattendedLog, reason + ": downloading the update");
        co_await with_.updates->installUpdate();
        break;
    case UnattendedUpdateDecision::Kind::install:
        retryByFollowDeadline();
        // This write signals another pass. `decided_` receives the facts without this attempt, so
        // that pass finds a difference and decides again with the attempt counted.
        observe([&](Observations& o) { o.lastInstallAttempt = now; });
        if (with_.analytics) {
            with_.analytics(AnalyticsEvent::updateInstalledUnattended(followed.has_value()));
        }
        with_.log->info(unattendedLog, reason + ": installing the update");
        co_await with_.updates->installUpdate();
        break;
    }
    // Stores the snapshot this pass used, not the current observations: whatever changed during
    // the awaits still differs from it in the next pass.
    decided_ = facts;
}

// An empty result means that no follow applies, and the caller falls back to the ordinary rule
// within the same pass.
asio::awaitable<std::optional<UnattendedUpdateDecision>>
UnattendedUpdates::followedDecision(const UnattendedUpdateFacts& facts, WallClockDate now) {
    if (!follow_) {
        co_return std::nullopt;
    }
    auto copy = *follow_;
    // Works on a copy, which replaces `follow_` only while the follow goes on; without a decision
    // the follow is over.
    auto decision = copy.next(facts, now);
    if (decision) {
        follow_ = copy;
    } else {
        follow_.reset();
    }
    if (decision && !isHoldingComputers_) {
        isHoldingComputers_ = true;
        // Only the first decision of a follow asks for the hold. If the answer is `present`, a
        // computer is already here: the follow is dropped and the block below releases the hold
        // again.
        if (co_await with_.holdComputers(true) == ComputerPresence::present) {
            follow_.reset();
            decision.reset();
        }
    }
    if (!decision) {
        with_.log->info(unattendedLog, "No longer following the Computer's update");
        if (isHoldingComputers_) {
            isHoldingComputers_ = false;
            co_await with_.holdComputers(false);
        }
    }
    co_return decision;
}

void UnattendedUpdates::cancelRetry() {
    retry_.reset();
}

void UnattendedUpdates::scheduleRetry(WallClockDate date) {
    cancelRetry();
    // The remaining wall time is added to the clock's `now()`: a date 90 seconds ahead gives
    // `now()` plus 90 seconds, fixed at this moment.
    const auto deadline = with_.clock->now() + TimeSpan::seconds(date.secondsSince(with_.clock->wallTime()));
    const std::weak_ptr<UnattendedUpdates> weak = weak_from_this();
    retry_.emplace(spawnTask(strand_, [weak, clock = with_.clock, deadline]() -> asio::awaitable<void> {
        try {
            co_await clock->sleep(deadline);
        } catch (const std::system_error&) {
            co_return;
        }
        // A cancelled sleep may also end without throwing; a replaced timer must not mark a retry
        // as due.
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
            co_return;
        }
        if (auto self = weak.lock()) {
            // Without the flag, `decide` would drop the signal as a pass over unchanged facts.
            self->isRetryDue_ = true;
            self->changes_.push(true);
        }
    }));
}

// Outside a follow there is no deadline to keep, so a timer left from an earlier `waitUntil` is
// removed.
void UnattendedUpdates::retryByFollowDeadline() {
    if (!follow_) {
        cancelRetry();
        return;
    }
    scheduleRetry(follow_->deadline());
}

} // namespace ov::app
