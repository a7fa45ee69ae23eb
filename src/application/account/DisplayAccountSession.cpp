/*
 * Runs the Display account's start-up work in one background task and offers log-out as a separate
 * request. The task first prepares the account, then stays in a loop that restores the wallpaper
 * after screen changes. It holds the session weakly between events, so a waiting task does not
 * keep the session alive. Kiosk and screen-lock errors are caught where they arise, so one failed
 * step does not stop the next.
 */
#include "application/account/DisplayAccountSession.h"

#include "core/logging/LogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemPorts.h"

namespace ov {

DisplayAccountSession::DisplayAccountSession(asio::any_io_executor main, Ports ports, Launch launch,
                                             std::shared_ptr<SystemEventSource> systemEvents,
                                             std::function<void(const AnalyticsEvent&)> record, std::shared_ptr<LogSink> log)
    : main_(std::move(main)), ports_(std::move(ports)), launch_(std::move(launch)), systemEvents_(std::move(systemEvents)),
      record_(std::move(record)), log_(std::move(log)) {}

void DisplayAccountSession::start() {
    if (preparation_) {
        return;
    }
    std::weak_ptr<DisplayAccountSession> weak = weak_from_this();
    // The event source is asked for its events while the task is being built, before the
    // preparation begins.
    preparation_.emplace(spawnTask(main_, [weak, events = systemEvents_->events()]() mutable -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            co_await self->prepare();
        }
        while (auto event = co_await events.next()) {
            if (!std::holds_alternative<SystemEvent::ScreensChanged>(event->value)) {
                continue;
            }
            auto self = weak.lock();
            if (!self) {
                co_return;
            }
            try {
                co_await self->ports_.kiosk->showWallpaper();
            } catch (const KioskPreferenceError& error) {
                self->log_->warning(LogCategory::app,
                                    "the wallpaper was not set after the screens changed: " + std::string(error.what()));
            }
        }
    }));
}

asio::awaitable<void> DisplayAccountSession::prepare() {
    auto self = shared_from_this();
    try {
        co_await ports_.kiosk->hideMacOS();
    } catch (const KioskPreferenceError& error) {
        log_->warning(LogCategory::app, "the desktop could not be hidden: " + std::string(error.what()));
    }
    const auto screenLock = co_await turnOffScreenLock();
    record_(AnalyticsEvent::displayAccountStarted({launch_.launchedByAgent, screenLock}));
}

asio::awaitable<ScreenLockState> DisplayAccountSession::turnOffScreenLock() {
    const auto isOff = co_await ports_.screenLock->isOff();
    // An empty reading is not equal to true, so an unknown lock state also goes on to turnOff.
    if (isOff == true) {
        co_return ScreenLockState::off;
    }
    try {
        co_await ports_.screenLock->turnOff();
        co_return ScreenLockState::off;
    } catch (const ScreenLockError& error) {
        log_->warning(LogCategory::app, "the screen lock stays on: " + std::string(error.what()));
    }
    // Reached when turnOff failed. A first reading of false gives on, while an empty reading gives
    // unknown.
    co_return isOff ? ScreenLockState::on : ScreenLockState::unknown;
}

asio::awaitable<bool> DisplayAccountSession::logOut(DisplayAccountLogOutOrigin origin) {
    auto self = shared_from_this();
    record_(AnalyticsEvent::displayAccountLoggedOut(origin));
    // An accepted log-out ends the process, so the record and the clean-exit mark come before the
    // request.
    co_await launch_.markCleanExit();
    const bool accepted = co_await ports_.logOut->logOut();
    if (!accepted) {
        log_->warning(LogCategory::app, "the log-out was refused");
    }
    co_return accepted;
}

} // namespace ov
