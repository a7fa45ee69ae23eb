#pragma once

#include "core/concurrency/Broadcast.h"
#include "platform/power/LogindPowerFacts.h"
#include "ports/power/PowerService.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ov {

class LogSink;
class ScreenSleepProbe;

/// Where the power port looks for its facts.
struct LogindOptions {
    /// The D-Bus bus systemd-logind is on; none for the system bus.
    std::optional<std::string> busAddress;
    /// Whether the X server is asked whether the screens sleep, and how often.
    bool watchesScreens = true;
    std::chrono::milliseconds screenPoll{2000};
};

/// The power port on Linux: systemd-logind's sleep and shutdown announcements and this program's
/// login session's lock and console (active) state, over D-Bus; the screens' sleep through the X
/// server's power management where there is one.
///
/// Promises: never fails the program. Without a bus, logind or a session of ours, it says so once
/// in the log and reports the session on the console, unlocked and awake (sleep and shutdown are
/// still followed when only the session is missing). Only signals sent by the process that owns
/// logind's name are heard. Events reach every stream in the order logind sent them. Holds are
/// granted without keeping the machine awake, which the log says once.
class LogindPowerService final : public PowerService {
public:
    static std::shared_ptr<LogindPowerService> make(std::shared_ptr<LogSink> log, LogindOptions options = {});
    ~LogindPowerService() override;
    LogindPowerService(const LogindPowerService&) = delete;
    LogindPowerService& operator=(const LogindPowerService&) = delete;

    AsyncQueue<PowerEvent> events() override;
    asio::awaitable<ConsoleState> consoleState() override;
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override;
    asio::awaitable<void> endActivity(PowerActivityToken token) override;
    asio::awaitable<void> lightPanel() override;

    /// Whether a logind session of this program is followed.
    bool followsSession() const noexcept { return followsSession_; }

private:
    struct Bus;
    LogindPowerService(std::shared_ptr<LogSink> log, LogindOptions options);
    void connect();
    void run(std::stop_token stop);
    void processBus();
    void pollScreens();

    // The bus's signal handlers.
    struct Signals;
    friend struct Signals;
    void take(const LogindSignal& signal);

    const std::shared_ptr<LogSink> log_;
    const LogindOptions options_;
    mutable std::mutex mutex_;
    LogindPowerFacts facts_;
    Broadcast<PowerEvent> events_;
    std::unique_ptr<ScreenSleepProbe> screens_;
    // Touched only by the constructor, then by the bus thread.
    std::unique_ptr<Bus> bus_;
    bool followsSession_ = false;
    std::chrono::steady_clock::time_point nextScreenPoll_;
    int wake_ = -1;
    std::atomic<bool> hasSaidHold_ = false;
    std::jthread thread_;
};

} // namespace ov
