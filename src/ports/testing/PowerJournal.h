#pragma once

#include "ports/power/PowerService.h"
#include "ports/power/WakePorts.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov::testing {

/// A power service that keeps a journal of what was asked of it, in order ("begin session",
/// "end waiting", "light"), for tests of the order in which holds change.
class JournalPowerService final : public PowerService {
public:
    AsyncQueue<PowerEvent> events() override;
    asio::awaitable<ConsoleState> consoleState() override;
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override;
    asio::awaitable<void> endActivity(PowerActivityToken token) override;
    asio::awaitable<void> lightPanel() override;

    std::vector<std::string> journal() const;
    void clearJournal();
    /// The kinds held now, one entry per token, in kind order.
    std::vector<PowerActivityKind> heldKinds() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> journal_;
    std::unordered_map<PowerActivityToken, PowerActivityKind> held_;
};

/// The display-sleep control as a test sets it: the seconds since local input to report (none for
/// no reading), whether sleeping the screens works, and how often it was asked to.
class FakeDisplaySleepControl final : public DisplaySleepControl {
public:
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override;
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override;
    std::optional<std::uint16_t> openWakeCallPort() override;
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override;
    asio::awaitable<bool> sleepScreens() override;
    asio::awaitable<std::optional<double>> secondsSinceLocalInput() override;

    void setSecondsSinceLocalInput(std::optional<double> seconds);
    void setSleepWorks(bool works);
    int sleeps() const;

private:
    mutable std::mutex mutex_;
    std::optional<double> secondsSinceInput_;
    bool sleepWorks_ = true;
    int sleeps_ = 0;
};

} // namespace ov::testing
