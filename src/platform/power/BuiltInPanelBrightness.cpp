/*
 * Keeps the panel's level published and applies requested levels, with nearly all state confined
 * to one strand. A read pass either publishes what it finds or starts a write that restores the
 * own level. A write leaves the strand through startWrite and returns to it in written, which then
 * takes up whatever request came in meanwhile. Background tasks hold the control weakly between
 * steps, so they do not keep it alive.
 */
#include "platform/power/BuiltInPanelBrightness.h"

#include "core/logging/LogSink.h"
#include "platform/security/QueueExecutor.h"
#include "platform/store/JsonDocumentFile.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

namespace ov {

namespace {

bool sameLevel(PanelBrightness a, PanelBrightness b) { return !a.differsNoticeably(b); }

} // namespace

std::shared_ptr<BuiltInPanelBrightness> BuiltInPanelBrightness::make(
    asio::any_io_executor executor, std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
    std::unique_ptr<BrightnessRoute> route, std::optional<AsyncQueue<PowerEvent>> power,
    std::shared_ptr<JsonDocumentFile> preferences, bool readsPeriodically, std::optional<asio::any_io_executor> writes) {
    std::shared_ptr<BuiltInPanelBrightness> control(
        new BuiltInPanelBrightness(std::move(executor), std::move(clock), std::move(log), std::move(route),
                                   std::move(preferences), std::move(writes)));
    // Starting is a separate step because it calls shared_from_this, which works only once a
    // shared_ptr owns the object.
    control->start(std::move(power), readsPeriodically);
    return control;
}

BuiltInPanelBrightness::BuiltInPanelBrightness(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                               std::shared_ptr<LogSink> log, std::unique_ptr<BrightnessRoute> route,
                                               std::shared_ptr<JsonDocumentFile> preferences,
                                               std::optional<asio::any_io_executor> writes)
    : strand_(asio::make_strand(executor)), clock_(std::move(clock)), log_(std::move(log)), route_(std::move(route)),
      preferences_(std::move(preferences)), broadcast_(BroadcastReplay::latest(), StreamBuffering::unbounded()) {
    // With neither an executor nor a route, writes_ stays empty; that is fine because writeNewest
    // and readPass return before startWrite when there is no route.
    if (writes) {
        writes_ = std::move(*writes);
    } else if (route_) {
        ownWrites_ = std::make_unique<QueueExecutor>("ov-brightness");
        writes_ = ownWrites_->executor();
    }
    if (preferences_) {
        if (const auto stored = preferences_->object(ownLevelKey); stored && stored->is_number_integer()) {
            const auto value = stored->get<std::int64_t>();
            // A negative stored number is ignored and one above full brightness is cut to full, so
            // the narrowing cast only sees values that fit.
            if (value >= 0) {
                ownLevel_ = PanelBrightness(value >= PanelBrightness::unit ? PanelBrightness::unit
                                                                           : static_cast<std::uint32_t>(value));
            }
        }
    }
    log_->info(LogCategory::power, "Panel brightness: " + (route_ ? route_->name() : std::string("unavailable")));
}

BuiltInPanelBrightness::~BuiltInPanelBrightness() {
    if (power_) {
        // The follower task may be suspended on this queue and holds a share of it; closing gives
        // it the empty event on which it returns.
        power_->close();
    }
    broadcast_.finish();
}

void BuiltInPanelBrightness::start(std::optional<AsyncQueue<PowerEvent>> power, bool readsPeriodically) {
    if (!route_) {
        broadcast_.publish(std::nullopt);
        published_ = std::optional<PanelBrightness>{};
        return;
    }
    std::weak_ptr<BuiltInPanelBrightness> weak = shared_from_this();
    if (power) {
        // The queue is shared so that the task can wait on it without holding the control, while
        // the destructor can still close it.
        power_ = std::make_shared<AsyncQueue<PowerEvent>>(std::move(*power));
        asio::co_spawn(
            strand_,
            [weak, events = power_]() -> asio::awaitable<void> {
                for (;;) {
                    auto event = co_await events->next(asio::use_awaitable);
                    if (!event) {
                        co_return;
                    }
                    // Locked only after the wait and released at the end of each turn; a strong
                    // reference held across the wait would keep the control alive for as long as
                    // no event came.
                    auto self = weak.lock();
                    if (!self) {
                        co_return;
                    }
                    if (*event == PowerEvent::screensDidWake) {
                        self->panelWoke();
                    } else if (*event == PowerEvent::screensDidSleep) {
                        self->panelSlept();
                    }
                }
            },
            asio::detached);
    }
    asio::co_spawn(
        strand_,
        [weak, clock = clock_, readsPeriodically]() -> asio::awaitable<void> {
            for (;;) {
                {
                    // The inner scope drops this strong reference before the sleep, so the control
                    // can end between two passes.
                    auto self = weak.lock();
                    if (!self) {
                        co_return;
                    }
                    self->readPass();
                }
                if (!readsPeriodically) {
                    co_return;
                }
                co_await clock->sleep(clock->now() + readInterval);
            }
        },
        asio::detached);
}

AsyncQueue<std::optional<PanelBrightness>> BuiltInPanelBrightness::brightnessUpdates() {
    return broadcast_.makeStream();
}

// The waiting slot holds one request and is overwritten, and only the request that fills an empty
// slot posts a job. Requests for 40, 50 and 60 percent made before the strand runs lead to one
// job, which writes 60.
void BuiltInPanelBrightness::setBrightness(PanelBrightness brightness) {
    if (!route_) {
        return;
    }
    bool wasWaiting = false;
    {
        const std::lock_guard lock(waitingMutex_);
        wasWaiting = waiting_.has_value();
        waiting_ = brightness;
    }
    if (!wasWaiting) {
        asio::post(strand_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->writeNewest();
            }
        });
    }
}

void BuiltInPanelBrightness::readNow() {
    asio::post(strand_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->readPass();
        }
    });
}

// Posted even when called from the follower task on the strand, as panelWoke is, so sleep and wake
// take effect in the order they were called.
void BuiltInPanelBrightness::panelSlept() {
    asio::post(strand_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->isPanelAsleep_ = true;
        }
    });
}

void BuiltInPanelBrightness::panelWoke() {
    asio::post(strand_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->route_) {
            return;
        }
        std::optional<MonotonicInstant> windowEnd;
        // A route that keeps its level gets no window, so a different level found after the wake
        // counts as someone else's change.
        if (!self->route_->keepsLevelOverPanelSleep()) {
            windowEnd = self->clock_->now() + restoreWindow;
        }
        // Both fields must be set before the pass: while marked asleep it would return at once,
        // and without the window it would forget the own level instead of restoring it.
        self->isPanelAsleep_ = false;
        self->restoresUntil_ = windowEnd;
        self->readPass();
        // The closing pass runs before the window is cleared, so it can still restore. The
        // comparison protects a newer wake: after wakes at 0 and 2 seconds the windows end at 3
        // and 5, and the task waking at 3 leaves the one ending at 5 in place.
        if (windowEnd) {
            asio::co_spawn(
                self->strand_,
                [weak = std::weak_ptr(self), clock = self->clock_, end = *windowEnd]() -> asio::awaitable<void> {
                    co_await clock->sleep(end);
                    if (auto control = weak.lock()) {
                        control->readPass();
                        if (control->restoresUntil_ == end) {
                            control->restoresUntil_.reset();
                        }
                    }
                },
                asio::detached);
        }
    });
}

void BuiltInPanelBrightness::readPass() {
    // Skipping passes during sleep also protects the own level, which a differing reading outside
    // a window would erase.
    if (!route_ || isPanelAsleep_) {
        return;
    }
    const auto reading = route_->read();
    if (!reading) {
        report(std::nullopt);
        return;
    }
    const auto level = PanelBrightness::fromFraction(*reading);
    if (const auto own = ownLevelToRestore(level)) {
        // A later pass reports the restored level; while another write is out, a later pass
        // restores it.
        if (!isWriting_) {
            startWrite(*own, level);
        }
        return;
    }
    report(level);
}

// Compares with the last published value, not the last reading, so a slow drift adds up: after
// 50.0 percent, 50.3 is held back, but 50.6 is published. In published_, an empty outer optional
// means nothing was published yet, an empty inner one that the level was unavailable.
void BuiltInPanelBrightness::report(std::optional<PanelBrightness> value) {
    if (published_) {
        const auto& last = *published_;
        if (!last && !value) {
            return;
        }
        if (last && value && sameLevel(*last, *value)) {
            return;
        }
    }
    published_ = value;
    broadcast_.publish(value);
}

// Not a mere query: a level that differs while no window is open makes it forget the own level.
std::optional<PanelBrightness> BuiltInPanelBrightness::ownLevelToRestore(PanelBrightness level) {
    if (!ownLevel_ || sameLevel(level, *ownLevel_)) {
        return std::nullopt;
    }
    // The window counts as open for as long as this is set; the instant in it is not compared with
    // the clock here.
    if (!restoresUntil_) {
        forgetOwnLevel();
        return std::nullopt;
    }
    return ownLevel_;
}

// The stored copy goes too, or the next launch would load the level again and could restore it
// after a wake.
void BuiltInPanelBrightness::forgetOwnLevel() {
    ownLevel_.reset();
    if (preferences_) {
        preferences_->removeObject(ownLevelKey).log(*log_);
    }
}

void BuiltInPanelBrightness::writeNewest() {
    if (!route_ || isWriting_) {
        return;  // the write out takes the newest request when it is answered
    }
    std::optional<PanelBrightness> level;
    {
        const std::lock_guard lock(waitingMutex_);
        // Emptying the slot is what lets the next setBrightness post a job again.
        level = std::exchange(waiting_, std::nullopt);
    }
    if (level) {
        startWrite(*level, std::nullopt);
    }
}

void BuiltInPanelBrightness::startWrite(PanelBrightness level, std::optional<PanelBrightness> restoringFrom) {
    // Set on the strand before the job is posted, so no pass or request handled in between can
    // start a second write.
    isWriting_ = true;
    // The job keeps the route but only a weak reference to the control, so the control never ends
    // on the writes thread.
    asio::post(writes_, [route = route_, strand = strand_, weak = weak_from_this(), level, restoringFrom] {
        const bool ok = route->write(level.fraction());
        asio::post(strand, [weak, level, restoringFrom, ok] {
            if (auto self = weak.lock()) {
                self->written(level, restoringFrom, ok);
            }
        });
    });
}

void BuiltInPanelBrightness::written(PanelBrightness level, std::optional<PanelBrightness> restoringFrom, bool ok) {
    // Cleared first, because the read pass and writeNewest below may each start the next write.
    isWriting_ = false;
    if (restoringFrom) {
        if (ok) {
            log_->info(LogCategory::power, "Panel brightness: " + route_->name() + " back to " + level.description() +
                                               " from " + restoringFrom->description() + " after the panel woke");
        } else {
            // The pass that began this restore published nothing, so the level the panel woke at
            // is reported now. Passes still inside the window can try again.
            report(*restoringFrom);
        }
    } else {
        // The flag remembers the previous requested write, so refused, refused, taken, refused
        // logs two warnings. Restoring writes leave it alone.
        const bool failedBefore = std::exchange(writeFails_, !ok);
        if (!ok) {
            if (!failedBefore) {
                log_->warning(LogCategory::power,
                              "Panel brightness: " + route_->name() + " did not take " + level.description());
            }
            // Shows listeners the level the panel really has. Inside a wake window this pass may
            // itself start a restoring write; a waiting request then stays in its slot until that
            // write is answered.
            readPass();
        } else {
            // Only a level the route took becomes the own level, so a refused request is never
            // restored later. It is stored as the same integer the constructor reads back.
            ownLevel_ = level;
            if (preferences_) {
                preferences_->setObject(std::string(ownLevelKey), level.millionths()).log(*log_);
            }
            report(level);
        }
    }
    // Requests made while the write was out found isWriting_ set and stayed in the slot, where
    // later ones replace them without posting a job. Without this call they would never be
    // written.
    writeNewest();
}

} // namespace ov
