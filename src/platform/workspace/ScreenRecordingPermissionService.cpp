#include "platform/workspace/ScreenRecordingPermissionService.h"

#include <cstdlib>
#include <cstring>

namespace ov {

namespace {

bool runsInX11Session() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type != nullptr && type[0] != '\0') {
        return std::strcmp(type, "x11") == 0;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return (wayland == nullptr || wayland[0] == '\0') && display != nullptr && display[0] != '\0';
}

} // namespace

PermissionTracker::SystemAccess PermissionTracker::SystemAccess::live() {
    return {[] { return runsInX11Session(); }, [] {}, [] { return false; }};
}

ScreenRecordingPermission PermissionTracker::refresh() {
    const bool granted = access_.isGranted();
    const bool displayAsleep = access_.isMainDisplayAsleep();
    const auto [decided, changed] = state_.withLock([&](State& state) {
        ScreenRecordingPermission value = ScreenRecordingPermission::notGranted;
        if (granted) {
            value = ScreenRecordingPermission::granted;
        } else if (state.wasGrantedBefore) {
            if (state.screensAsleep || state.sessionAway || displayAsleep) {
                // Not a withdrawal: a sleeping or absent console reads as not granted for a while.
                value = state.lastReported == ScreenRecordingPermission::revoked ? ScreenRecordingPermission::revoked
                                                                                  : ScreenRecordingPermission::granted;
            } else {
                value = ScreenRecordingPermission::revoked;
            }
        }
        state.wasGrantedBefore = state.wasGrantedBefore || granted;
        const bool isNew = state.lastReported != value;
        state.lastReported = value;
        if (isNew) {
            // Under the lock, so concurrent refreshes publish in the order of their decisions.
            broadcast_.publish(value);
        }
        return std::pair{value, isNew};
    });
    if (changed) {
        log_.info(LogCategory::permissions, "Screen sharing: " + std::string(toToken(decided)));
    }
    return decided;
}

void PermissionTracker::consoleChanged(PowerEvent event) {
    state_.withLock([event](State& state) {
        switch (event) {
        case PowerEvent::screensDidSleep:
            state.screensAsleep = true;
            break;
        case PowerEvent::screensDidWake:
            state.screensAsleep = false;
            break;
        case PowerEvent::sessionLeftConsole:
            state.sessionAway = true;
            break;
        case PowerEvent::sessionReturnedToConsole:
            state.sessionAway = false;
            break;
        default:
            break;
        }
    });
}

ScreenRecordingPermissionService::ScreenRecordingPermissionService(Inputs inputs, LogSink& log)
    : tracker_(std::make_shared<PermissionTracker>(std::move(inputs.access), log)), log_(log) {
    const std::weak_ptr<PermissionTracker> weak = tracker_;
    if (inputs.systemEvents) {
        tasks_.push_back(spawnTask(inputs.executor, [weak, events = inputs.systemEvents->events()]() mutable
                                                        -> asio::awaitable<void> {
            while (auto event = co_await events.next(asio::use_awaitable)) {
                auto tracker = weak.lock();
                if (!tracker) {
                    co_return;
                }
                if (std::holds_alternative<SystemEvent::AppBecameActive>(event->value)) {
                    tracker->refresh();
                }
            }
        }));
    }
    if (inputs.power) {
        tasks_.push_back(spawnTask(inputs.executor, [weak, events = inputs.power->events()]() mutable
                                                        -> asio::awaitable<void> {
            while (auto event = co_await events.next(asio::use_awaitable)) {
                auto tracker = weak.lock();
                if (!tracker) {
                    co_return;
                }
                tracker->consoleChanged(*event);
                tracker->refresh();
            }
        }));
    }
    tasks_.push_back(spawnTask(inputs.executor, [weak, &clock = inputs.clock]() -> asio::awaitable<void> {
        for (;;) {
            co_await clock.sleepFor(pollInterval);
            auto tracker = weak.lock();
            if (!tracker) {
                co_return;
            }
            // While granted nothing is read; a withdrawal shows at the next event or read.
            if (tracker->state().lastReported != ScreenRecordingPermission::granted) {
                tracker->refresh();
            }
        }
    }));
}

ScreenRecordingPermissionService::~ScreenRecordingPermissionService() {
    for (auto& task : tasks_) {
        task.cancel();
    }
    tracker_->broadcast().finish();
}

asio::awaitable<ScreenRecordingPermission> ScreenRecordingPermissionService::screenRecording() {
    co_return tracker_->refresh();
}

AsyncQueue<ScreenRecordingPermission> ScreenRecordingPermissionService::screenRecordingUpdates() {
    tracker_->refresh();
    return tracker_->broadcast().makeStream();
}

asio::awaitable<void> ScreenRecordingPermissionService::requestScreenRecording() {
    tracker_->access().request();
    log_.info(LogCategory::permissions, "Screen sharing was requested");
    if (tracker_->access().isGranted()) {
        log_.info(LogCategory::permissions, "Screen sharing needs no permission on X11");
    }
    tracker_->refresh();
    co_return;
}

asio::awaitable<LocalNetworkAccess> ScreenRecordingPermissionService::localNetworkAccess() {
    co_return LocalNetworkAccess::notRequired;
}

} // namespace ov
