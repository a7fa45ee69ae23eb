#pragma once

// The power port's tests against systemd-logind played on a private D-Bus daemon: running one
// call of the port to its end, waiting for its events, and the bus of each test.

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/integration/FakeLogind.h"
#include "platform/integration/PrivateBus.h"
#include "platform/power/LogindPowerService.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>

namespace ov::testing::logind {

/// Whether an inhibitor is still held: nobody has closed the last copy of its descriptor.
inline bool isHeld(const FakeInhibitor& inhibitor) {
    pollfd watched{inhibitor.watch, POLLIN, 0};
    return poll(&watched, 1, 0) == 0;
}

/// Waits (a generous real-time safety net, never a measure) until the inhibitor is released.
inline bool releasedInTime(const FakeInhibitor& inhibitor) {
    pollfd watched{inhibitor.watch, POLLIN, 0};
    return poll(&watched, 1, 10'000) == 1 && (watched.revents & POLLHUP) != 0;
}

/// Runs one call of the power port to its end.
template <class T> T logindFinish(asio::awaitable<T> call) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await std::move(call); }, asio::detached);
    io.run();
    return std::move(*result);
}
inline void logindFinish(asio::awaitable<void> call) {
    asio::io_context io;
    asio::co_spawn(io, std::move(call), asio::detached);
    io.run();
}

/// Begins an activity and waits until its holds were answered or given up on.
inline PowerActivityToken began(LogindPowerService& service, PowerActivityKind kind) {
    const auto token = logindFinish(service.beginActivity(kind));
    service.finishCalls();
    return token;
}
/// Ends an activity and waits until its holds were let go.
inline void ended(LogindPowerService& service, PowerActivityToken token) {
    logindFinish(service.endActivity(token));
    service.finishCalls();
}

/// Waits (a generous real-time safety net, never a measure) for the next event on the stream.
inline std::optional<PowerEvent> nextLogindEvent(AsyncQueue<PowerEvent>& events) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.bufferedCount() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (events.bufferedCount() == 0) {
        return std::nullopt;
    }
    asio::io_context io;
    std::optional<PowerEvent> event;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { event = co_await events.next(asio::use_awaitable); }, asio::detached);
    io.run();
    return event;
}

inline ConsoleState logindConsole(PowerService& power) {
    asio::io_context io;
    ConsoleState state;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { state = co_await power.consoleState(); }, asio::detached);
    io.run();
    return state;
}

class LogindBus : public ::testing::Test {
protected:
    void SetUp() override {
        const auto daemon = findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the logind adapter is not tried on a bus";
        }
        bus = std::make_unique<PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty()) << "the private message bus did not start";
    }
    std::shared_ptr<LogindPowerService> power() {
        LogindOptions options;
        options.busAddress = bus->address();
        // The desktop's screen saver, where a test plays one, is on the same private bus.
        options.sessionBusAddress = bus->address();
        options.watchesScreens = false;
        return LogindPowerService::make(*log, options);
    }

    std::unique_ptr<PrivateBus> bus;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

} // namespace ov::testing::logind
