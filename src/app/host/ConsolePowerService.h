#pragma once

#include "ports/power/PowerService.h"

#include <atomic>
#include <memory>

namespace ov {
class LogSink;
}

namespace ov::app {

/// The power port while this program follows no sleep, lock or console facts of its own: the
/// session is always on the console and awake, no power event is ever reported, and holds are
/// granted (so sessions run as they would) without keeping the machine awake. The first hold says
/// so once in the log, so nobody expects the machine to stay awake for a computer.
class ConsolePowerService final : public PowerService {
public:
    explicit ConsolePowerService(std::shared_ptr<LogSink> log) : log_(std::move(log)) {}

    AsyncQueue<PowerEvent> events() override;
    asio::awaitable<ConsoleState> consoleState() override;
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override;
    asio::awaitable<void> endActivity(PowerActivityToken token) override;
    asio::awaitable<void> lightPanel() override;

private:
    std::shared_ptr<LogSink> log_;
    std::atomic<bool> hasSaidSo_ = false;
};

} // namespace ov::app
