/*
 * Keeps setting values by address, plus application state and identity, behind one mutex, and
 * announces changed addresses through a broadcast. Addresses marked unreadable also have an entry
 * in `values_`, so removal finds and announces them like other values. Writes and removals publish
 * while holding the mutex, which keeps announcements in the order of the changes; planting
 * publishes nothing.
 */
#include "ports/testing/FakeSettingsStore.h"

#include <vector>

namespace ov::testing {

FakeSettingsStore::FakeSettingsStore() : changes_(BroadcastReplay::nothing(), StreamBuffering::unbounded()) {}

asio::awaitable<void> FakeSettingsStore::readValue(SettingAddress at, SettingValueReading& reading) {
    std::optional<StoredSettingValue> stored;
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = values_.find(at); found != values_.end() && !unreadable_.contains(at)) {
            // Copied out so that `accept` runs after the mutex is released.
            stored = found->second;
        }
    }
    // For an absent or unreadable address `accept` is not called, and the caller's reading stays
    // as it was passed in.
    if (stored) {
        reading.accept(*stored);
    }
    co_return;
}

asio::awaitable<void> FakeSettingsStore::writeValue(std::optional<StoredSettingValue> value, SettingAddress at) {
    const std::lock_guard lock(mutex_);
    if (!value) {
        // A refused write completes normally: the old value stays, nothing is announced, and only
        // this counter shows it.
        ++refusedWrites_;
        co_return;
    }
    // A successful write makes the address readable again; with the mark left in place the new
    // value would still read as absent.
    unreadable_.erase(at);
    values_.insert_or_assign(at, std::move(*value));
    changes_.publish(at);
}

asio::awaitable<void> FakeSettingsStore::removeValue(SettingAddress at) {
    const std::lock_guard lock(mutex_);
    unreadable_.erase(at);
    // Removing an address that holds nothing is not announced.
    if (values_.erase(at) > 0) {
        changes_.publish(at);
    }
    co_return;
}

template <class Matches>
void FakeSettingsStore::removeWhere(const Matches& matches) {
    const std::lock_guard lock(mutex_);
    std::vector<SettingAddress> removed;
    // Matches are collected first, because erasing the current entry would invalidate the iterator
    // this loop advances.
    for (const auto& entry : values_) {
        if (matches(entry.first)) {
            removed.push_back(entry.first);
        }
    }
    for (const auto& address : removed) {
        values_.erase(address);
        unreadable_.erase(address);
        changes_.publish(address);
    }
}

asio::awaitable<void> FakeSettingsStore::removeValues(std::unordered_set<SettingKey> forKeys) {
    // Capturing by reference works because `removeWhere` finishes before this coroutine's frame,
    // which owns `forKeys`, ends.
    removeWhere([&](const SettingAddress& address) { return forKeys.contains(address.key); });
    co_return;
}

asio::awaitable<void> FakeSettingsStore::removeValuesForDisplay(InstallationID display) {
    removeWhere([&](const SettingAddress& address) { return address.display == display; });
    co_return;
}

AsyncQueue<SettingAddress> FakeSettingsStore::changes() {
    return changes_.makeStream();
}

asio::awaitable<ApplicationState> FakeSettingsStore::applicationState() {
    const std::lock_guard lock(mutex_);
    co_return applicationState_;
}

asio::awaitable<void> FakeSettingsStore::setApplicationState(ApplicationState state) {
    const std::lock_guard lock(mutex_);
    applicationState_ = std::move(state);
    co_return;
}

asio::awaitable<InstallationID> FakeSettingsStore::installationID() {
    const std::lock_guard lock(mutex_);
    // Made on first request and kept, so later calls return the same ID. An ID adopted earlier
    // prevents a random one.
    if (!installationID_) {
        installationID_ = InstallationID::random();
    }
    co_return *installationID_;
}

asio::awaitable<void> FakeSettingsStore::adoptInstallationID(InstallationID id) {
    const std::lock_guard lock(mutex_);
    installationID_ = id;
    co_return;
}

asio::awaitable<std::optional<DisplayAccountLocalState>> FakeSettingsStore::displayAccountState() {
    const std::lock_guard lock(mutex_);
    co_return displayAccountState_;
}

asio::awaitable<void> FakeSettingsStore::setDisplayAccountState(std::optional<DisplayAccountLocalState> state) {
    const std::lock_guard lock(mutex_);
    displayAccountState_ = std::move(state);
    co_return;
}

void FakeSettingsStore::plant(const SettingAddress& at, StoredSettingValue value) {
    const std::lock_guard lock(mutex_);
    unreadable_.erase(at);
    values_.insert_or_assign(at, std::move(value));
}

void FakeSettingsStore::plantUnreadable(const SettingAddress& at) {
    const std::lock_guard lock(mutex_);
    // The placeholder makes the address count as stored: `storedValues` lists it, while
    // `readValue` skips it because of the mark.
    values_.insert_or_assign(at, StoredSettingValue());
    unreadable_.insert(at);
}

std::unordered_map<SettingAddress, StoredSettingValue> FakeSettingsStore::storedValues() const {
    const std::lock_guard lock(mutex_);
    return values_;
}

int FakeSettingsStore::refusedWrites() const {
    const std::lock_guard lock(mutex_);
    return refusedWrites_;
}

} // namespace ov::testing
