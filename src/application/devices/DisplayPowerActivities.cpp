#include "application/devices/DisplayPowerActivities.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogRepeatKey.h"
#include "core/logging/LogSink.h"
#include "ports/power/WakePorts.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

namespace {

asio::awaitable<bool> isCancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

} // namespace

std::shared_ptr<DisplayPowerActivities> DisplayPowerActivities::make(
    const asio::any_io_executor& executor, std::shared_ptr<PowerService> power,
    std::shared_ptr<DisplaySleepControl> sleepControl, std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
    std::shared_ptr<LogSink> log, ForwardedInput forwardedInput, IsCalled isCalled) {
    return std::shared_ptr<DisplayPowerActivities>(
        new DisplayPowerActivities(executor, std::move(power), std::move(sleepControl), std::move(clock),
                                   std::move(analytics), std::move(log), std::move(forwardedInput), std::move(isCalled)));
}

DisplayPowerActivities::DisplayPowerActivities(const asio::any_io_executor& executor, std::shared_ptr<PowerService> power,
                                               std::shared_ptr<DisplaySleepControl> sleepControl,
                                               std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                               std::shared_ptr<LogSink> log, ForwardedInput forwardedInput,
                                               IsCalled isCalled)
    : Actor(executor), power_(std::move(power)), sleepControl_(std::move(sleepControl)), clock_(std::move(clock)),
      analytics_(std::move(analytics)), log_(std::move(log)), computerLogs_(log_), forwardedInput_(std::move(forwardedInput)),
      isCalled_(std::move(isCalled)) {}

asio::awaitable<bool> DisplayPowerActivities::isSleptByComputer() {
    return onStrand([self = shared_from_this()] { return self->isSleptByComputer_; });
}

asio::awaitable<void> DisplayPowerActivities::setAvailable(bool available) {
    return onStrand([self = shared_from_this(), available]() -> asio::awaitable<void> {
        self->isAvailable_ = available;
        self->changedBy_.reset();
        co_await self->settle();
    });
}

asio::awaitable<void> DisplayPowerActivities::powerSourceChanged(PowerSource source) {
    return onStrand([self = shared_from_this(), source]() -> asio::awaitable<void> {
        self->source_ = source;
        self->changedBy_.reset();
        co_await self->settle();
    });
}

asio::awaitable<void> DisplayPowerActivities::keepPanelAwake(bool keep, InstallationID computer,
                                                             std::optional<DisplaySleepCause> request, bool wentSilent,
                                                             bool computerAsleep) {
    return onStrand([self = shared_from_this(), keep, computer, request, wentSilent,
                     computerAsleep]() -> asio::awaitable<void> {
        self->changedBy_ = computer;
        if (keep) {
            self->panelSessions_.insert(computer);
            self->wakeCallers_.erase(computer);
            self->heldRequests_.erase(computer);
            self->isSleptByComputer_ = false;
            co_await self->settle();
            co_return;
        }
        self->panelSessions_.erase(computer);
        if (self->panelSessions_.empty()) {
            self->relight_.cancel();
        }
        const bool asks = request || wentSilent ||
                          (computerAsleep && self->panelSessions_.empty() && !self->heldRequests_.empty());
        if (!asks || !self->sleepControl_) {
            co_await self->settle();
            co_return;
        }
        self->wakeCallers_.insert(computer);
        auto askers = self->heldRequests_;
        askers.insert(computer);
        const auto outcome = co_await self->act(askers);
        if (outcome == DisplayPowerRequestOutcome::screensSlept) {
            self->heldRequests_.clear();
        } else if (outcome == DisplayPowerRequestOutcome::otherComputerShowing && request) {
            self->heldRequests_.insert(computer);
        }
        const std::string word(toToken(outcome));
        if (request) {
            if (self->analytics_) {
                self->analytics_(AnalyticsEvent::displayPowerRequestHandled(outcome));
            }
            self->logFor(computer, "sleep request", "a Computer asked this display to sleep: " + word);
        } else if (wentSilent) {
            self->logFor(computer, "went silent", "a Computer went silent after its picture: " + word);
        } else {
            self->logFor(computer, "held request", "the last picture slept under a held request: " + word);
        }
    });
}

asio::awaitable<void> DisplayPowerActivities::sleepsUnderSessions() {
    return onStrand([self = shared_from_this()] {
        self->wakeCallers_.insert(self->panelSessions_.begin(), self->panelSessions_.end());
    });
}

asio::awaitable<bool> DisplayPowerActivities::takesWakeCall(InstallationID from) {
    return onStrand([self = shared_from_this(), from] { return self->wakeCallers_.contains(from); });
}

asio::awaitable<void> DisplayPowerActivities::forget(InstallationID computer) {
    return onStrand([self = shared_from_this(), computer] { self->heldRequests_.erase(computer); });
}

asio::awaitable<bool> DisplayPowerActivities::explainsScreenSleep() {
    return onStrand([self = shared_from_this()] {
        if (self->isSleptByComputer_) {
            return true;
        }
        if (!self->screensSleptAt_) {
            return false;
        }
        const auto now = self->clock_->now();
        return now < *self->screensSleptAt_ || now - *self->screensSleptAt_ < explanationWindow;
    });
}

asio::awaitable<void> DisplayPowerActivities::lightPanel() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> { co_await self->lightPanelOnStrand(false); });
}

asio::awaitable<void> DisplayPowerActivities::lightPanelCoalesced() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> { co_await self->lightPanelOnStrand(true); });
}

asio::awaitable<void> DisplayPowerActivities::relightUnderPicture() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        if (!self->panelSessions_.empty()) {
            co_await self->lightPanelOnStrand(false);
        }
    });
}

asio::awaitable<bool> DisplayPowerActivities::screensWoke() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<bool> {
        self->isSleptByComputer_ = false;
        self->isDarkFromOwnSleep_ = false;
        self->relight_.cancel();
        if (!self->sleepControl_) {
            co_return false;
        }
        const auto seconds = co_await self->sleepControl_->secondsSinceLocalInput();
        co_return seconds && *seconds < explanationWindow.seconds();
    });
}

void DisplayPowerActivities::stop() {
    post([self = shared_from_this()] {
        self->relight_ = Task<void>();
        self->trailingLight_ = Task<void>();
        self->lingerEnd_ = Task<void>();
    });
}

asio::awaitable<void> DisplayPowerActivities::lightPanelOnStrand(bool coalesced) {
    isSleptByComputer_ = false;
    if (coalesced) {
        co_await lightCoalesced();
    } else {
        lastLit_ = clock_->now();
        trailingLight_ = Task<void>();
        co_await power_->lightPanel();
    }
    relightAfterPostSleepWindow();
}

asio::awaitable<void> DisplayPowerActivities::lightCoalesced() {
    // A computer's wake notices, however fast they come, each ask for light: they would fill the
    // window system's connection with requests, and every picture's drawing behind them.
    const auto now = clock_->now();
    const bool sleptSince = lastLit_ && screensSleptAt_ && !(*screensSleptAt_ < *lastLit_);
    if (!lastLit_ || sleptSince || now < *lastLit_ || !(now - *lastLit_ < lightInterval)) {
        lastLit_ = now;
        trailingLight_ = Task<void>();
        co_await power_->lightPanel();
        co_return;
    }
    if (trailingLight_ && !trailingLight_.isFinished()) {
        co_return;
    }
    trailingLight_ = clock_->task(strand(), *lastLit_ + lightInterval,
                                  [weak = weak_from_this(), askedAfter = sleepsWon_]() -> asio::awaitable<void> {
                                      auto self = weak.lock();
                                      if (!self || self->sleepsWon_ != askedAfter) {
                                          co_return;
                                      }
                                      self->lastLit_ = self->clock_->now();
                                      co_await self->power_->lightPanel();
                                  });
}

void DisplayPowerActivities::logFor(std::optional<InstallationID> computer, std::string kind, std::string text) {
    LogEntry entry{LogLevel::info, LogCategory::power, std::move(text)};
    if (computer) {
        computerLogs_.of(*computer)->recordRepeatable(std::move(entry), LogRepeatKey{std::move(kind), ComputerLog::nameOf(*computer)});
    } else {
        log_->recordRepeatable(std::move(entry), LogRepeatKey{std::move(kind), "this display"});
    }
}

asio::awaitable<DisplayPowerRequestOutcome> DisplayPowerActivities::act(const std::unordered_set<InstallationID>& askers) {
    const auto reading = co_await sleepControl_->secondsSinceLocalInput();
    if (!panelSessions_.empty()) {
        co_await settle();
        co_return DisplayPowerRequestOutcome::otherComputerShowing;
    }
    if (reading && *reading < personWindowSeconds) {
        // Input forwarded to an asking computer is that computer's use, not a person at this Mac.
        const auto now = clock_->now();
        bool explained = false;
        for (const auto& asker : askers) {
            if (const auto last = forwardedInput_ ? forwardedInput_(asker) : std::nullopt) {
                const double since = static_cast<double>((now - *last).nanoseconds()) / 1e9;
                explained = explained || since <= *reading + 1;
            }
        }
        if (!explained) {
            co_await settle();
            co_return DisplayPowerRequestOutcome::personActive;
        }
    }
    for (const auto& asker : askers) {
        if (isCalled_ && isCalled_(asker)) {
            co_await settle();
            co_return DisplayPowerRequestOutcome::personActive;
        }
    }
    isSleptByComputer_ = true;  // ending the session activities must not light the panel now
    dropLightsAskedBefore();
    co_await settle();
    if (!isSleptByComputer_) {
        co_return DisplayPowerRequestOutcome::otherComputerShowing;
    }
    if (co_await sleepControl_->sleepScreens()) {
        screensSleptAt_ = clock_->now();
        isDarkFromOwnSleep_ = true;
        co_return DisplayPowerRequestOutcome::screensSlept;
    }
    isSleptByComputer_ = false;
    co_return DisplayPowerRequestOutcome::failed;
}

void DisplayPowerActivities::dropLightsAskedBefore() {
    // A computer that wakes and sleeps again within the light interval asked for a light it no
    // longer wants: lit a moment after its sleep, the screens would wake by themselves. (A relight
    // after an earlier sleep went when the last session let go of the panel.)
    ++sleepsWon_;
    trailingLight_ = Task<void>();
}

void DisplayPowerActivities::relightAfterPostSleepWindow() {
    if (!isDarkFromOwnSleep_ || !screensSleptAt_) {
        return;
    }
    const auto due = *screensSleptAt_ + postSleepWindow;
    if (!(clock_->now() < due)) {
        return;
    }
    relight_ = clock_->task(strand(), due, [weak = weak_from_this()]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            co_await self->relightWhileDark();
        }
    });
}

bool DisplayPowerActivities::isDarkUnderSession() const { return isDarkFromOwnSleep_ && !panelSessions_.empty(); }

asio::awaitable<void> DisplayPowerActivities::relightWhileDark() {
    for (int attempt = 0; attempt < relightTries; ++attempt) {
        if (co_await isCancelled() || !isDarkUnderSession()) {
            co_return;
        }
        co_await power_->lightPanel();
        try {
            co_await clock_->sleepFor(TimeSpan::seconds(1));
        } catch (const std::system_error&) {
            co_return;
        }
    }
    if (!co_await isCancelled() && isDarkUnderSession()) {
        log_->warning(LogCategory::power,
                      "the panel is still dark after " + std::to_string(relightTries) + " tries to light it for a session");
    }
}

std::unordered_set<DisplayPowerActivities::Holder, DisplayPowerActivities::HolderHash>
DisplayPowerActivities::wanted() const {
    std::unordered_set<Holder, HolderHash> holders;
    if (!panelSessions_.empty()) {
        for (const auto& computer : panelSessions_) {
            holders.insert(Holder{computer});
        }
    } else if (isAvailable_ && source_ == PowerSource::external) {
        holders.insert(Holder{});
    }
    return holders;
}

asio::awaitable<void> DisplayPowerActivities::settle() {
    if (!running_ || running_.isFinished()) {
        running_ = spawn([self = shared_from_this()]() -> asio::awaitable<void> { co_await self->converge(); });
    }
    const auto handle = running_.handle();
    co_await handle.finished(asio::use_awaitable);
}

asio::awaitable<void> DisplayPowerActivities::converge() {
    for (;;) {
        const auto want = wanted();
        // A session's hold that its wish let go of lingers a while, and meanwhile still holds this
        // display awake (the waiting activity begins when it is about to end): a computer that
        // sleeps and wakes in turn as fast as it can makes the system's services end and begin no
        // holds.
        const auto now = clock_->now();
        std::erase_if(unwantedSince_,
                      [&](const auto& entry) { return !held_.contains(entry.first) || want.contains(entry.first); });
        std::optional<MonotonicInstant> lingerEnds;
        const auto lingers = [&](const Holder& holder) {
            if (!holder.session || !changedBy_ || isSleptByComputer_) {
                return false;
            }
            const auto due = unwantedSince_.try_emplace(holder, now).first->second + holdLinger;
            if (!(now < due)) {
                return false;
            }
            lingerEnds = lingerEnds && *lingerEnds < due ? *lingerEnds : due;
            return true;
        };
        bool sessionHolds = false;
        std::optional<std::pair<Holder, PowerActivityToken>> toEnd;
        for (const auto& entry : held_) {
            if (want.contains(entry.first) || lingers(entry.first)) {
                sessionHolds = sessionHolds || entry.first.session.has_value();
            } else if (!toEnd) {
                toEnd = entry;
            }
        }
        std::optional<Holder> toBegin;
        for (const auto& holder : want) {
            if (!held_.contains(holder) && (holder.session || !sessionHolds)) {
                toBegin = holder;
                break;
            }
        }
        if (toBegin) {
            const auto token = co_await begin(*toBegin);
            held_.insert_or_assign(*toBegin, token);
            continue;
        }
        if (!toEnd && lingerEnds) {
            lingerEnd_ = clock_->task(strand(), *lingerEnds, [weak = weak_from_this()]() -> asio::awaitable<void> {
                if (auto self = weak.lock()) {
                    co_await self->settle();
                }
            });
        }
        if (toEnd) {
            held_.erase(toEnd->first);
            co_await end(toEnd->first, toEnd->second);
            continue;
        }
        break;
    }
    static_cast<void>(running_.release());
}

asio::awaitable<PowerActivityToken> DisplayPowerActivities::begin(const Holder& holder) {
    if (!holder.session) {
        logFor(changedBy_, "waiting activity", "waiting for Computers: this display stays awake, its panel may sleep");
    }
    co_return co_await power_->beginActivity(holder.session ? PowerActivityKind::session : PowerActivityKind::waiting);
}

asio::awaitable<void> DisplayPowerActivities::end(const Holder& holder, PowerActivityToken token) {
    if (!holder.session) {
        logFor(changedBy_, "waiting activity", "the waiting activity ends");
    } else if (isAvailable_ && !isSleptByComputer_) {
        // Releasing the hold must not let an idle panel go dark at once.
        co_await lightCoalesced();
    }
    co_await power_->endActivity(token);
}

} // namespace ov
