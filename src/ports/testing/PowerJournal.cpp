/*
 * Keeps a journal of power requests and plays a display whose sleep result and input idle time the
 * test sets. An activity begins by storing its kind under a fresh token, and ending it looks the
 * kind up again by that token. Because the requests are coroutines, a journal line or a sleep
 * count appears when the call is awaited, not when it is made.
 */
#include "ports/testing/PowerJournal.h"

#include <algorithm>

namespace ov::testing {

// Each call hands out a new queue into which nothing is put.
AsyncQueue<PowerEvent> JournalPowerService::events() { return AsyncQueue<PowerEvent>(); }

asio::awaitable<ConsoleState> JournalPowerService::consoleState() { co_return ConsoleState{}; }

asio::awaitable<PowerActivityToken> JournalPowerService::beginActivity(PowerActivityKind kind) {
    const std::lock_guard lock(mutex_);
    const PowerActivityToken token(Uuid::random());
    held_.emplace(token, kind);
    journal_.push_back("begin " + std::string(toToken(kind)));
    co_return token;
}

asio::awaitable<void> JournalPowerService::endActivity(PowerActivityToken token) {
    const std::lock_guard lock(mutex_);
    const auto found = held_.find(token);
    // An unknown token, or one already ended, is passed over without a journal line, so each "end"
    // matches one activity that was held.
    if (found != held_.end()) {
        // The kind is read from the entry, so the line has to be written before the entry is
        // erased.
        journal_.push_back("end " + std::string(toToken(found->second)));
        held_.erase(found);
    }
    co_return;
}

asio::awaitable<void> JournalPowerService::lightPanel() {
    const std::lock_guard lock(mutex_);
    journal_.push_back("light");
    co_return;
}

std::vector<std::string> JournalPowerService::journal() const {
    const std::lock_guard lock(mutex_);
    return journal_;
}

void JournalPowerService::clearJournal() {
    const std::lock_guard lock(mutex_);
    // Held activities are untouched, so ending one after this still writes its "end" line.
    journal_.clear();
}

std::vector<PowerActivityKind> JournalPowerService::heldKinds() const {
    const std::lock_guard lock(mutex_);
    std::vector<PowerActivityKind> kinds;
    for (const auto& entry : held_) {
        kinds.push_back(entry.second);
    }
    // Activities are keyed by random tokens, so sorting by kind gives tests a steady order to
    // compare. Two activities of one kind appear twice.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

asio::awaitable<std::vector<HardwareAddress>> FakeDisplaySleepControl::wakeAddresses() { co_return std::vector<HardwareAddress>{}; }

asio::awaitable<std::vector<PeerIPAddress>> FakeDisplaySleepControl::wakeHosts() { co_return std::vector<PeerIPAddress>{}; }

std::optional<std::uint16_t> FakeDisplaySleepControl::openWakeCallPort() { return std::nullopt; }

AsyncQueue<std::vector<std::uint8_t>> FakeDisplaySleepControl::wakeCalls() { return AsyncQueue<std::vector<std::uint8_t>>(); }

asio::awaitable<bool> FakeDisplaySleepControl::sleepScreens() {
    const std::lock_guard lock(mutex_);
    // Counts attempts, so it goes up even when sleepWorks_ makes the answer false.
    ++sleeps_;
    co_return sleepWorks_;
}

asio::awaitable<std::optional<double>> FakeDisplaySleepControl::secondsSinceLocalInput() {
    const std::lock_guard lock(mutex_);
    co_return secondsSinceInput_;
}

void FakeDisplaySleepControl::setSecondsSinceLocalInput(std::optional<double> seconds) {
    const std::lock_guard lock(mutex_);
    secondsSinceInput_ = seconds;
}

void FakeDisplaySleepControl::setSleepWorks(bool works) {
    const std::lock_guard lock(mutex_);
    sleepWorks_ = works;
}

int FakeDisplaySleepControl::sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace ov::testing
