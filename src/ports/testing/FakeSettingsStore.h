#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/store/SettingsStore.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ov::testing {

/// A settings store in memory. Operations complete at once, one after another; writes and removals
/// are announced like the real store's. A test can plant values as another writer would (never
/// announced), mark an address unreadable, and see what was refused.
class FakeSettingsStore final : public SettingsStore {
public:
    FakeSettingsStore();

    asio::awaitable<void> readValue(SettingAddress at, SettingValueReading& reading) override;
    asio::awaitable<void> writeValue(std::optional<StoredSettingValue> value, SettingAddress at) override;
    asio::awaitable<void> removeValue(SettingAddress at) override;
    asio::awaitable<void> removeValues(std::unordered_set<SettingKey> forKeys) override;
    asio::awaitable<void> removeValuesForDisplay(InstallationID display) override;
    AsyncQueue<SettingAddress> changes() override;
    asio::awaitable<ApplicationState> applicationState() override;
    asio::awaitable<void> setApplicationState(ApplicationState state) override;
    asio::awaitable<InstallationID> installationID() override;
    asio::awaitable<void> adoptInstallationID(InstallationID id) override;
    asio::awaitable<std::optional<DisplayAccountLocalState>> displayAccountState() override;
    asio::awaitable<void> setDisplayAccountState(std::optional<DisplayAccountLocalState> state) override;

    /// What another writer left in the storage; not announced.
    void plant(const SettingAddress& at, StoredSettingValue value);
    /// The address holds something no reader understands: it reads as absent.
    void plantUnreadable(const SettingAddress& at);
    std::unordered_map<SettingAddress, StoredSettingValue> storedValues() const;
    /// How many writes had no stored form and were refused.
    int refusedWrites() const;

private:
    /// Removes and announces every stored value whose address matches.
    template <class Matches>
    void removeWhere(const Matches& matches);

    mutable std::mutex mutex_;
    Broadcast<SettingAddress> changes_;
    std::unordered_map<SettingAddress, StoredSettingValue> values_;
    std::unordered_set<SettingAddress> unreadable_;
    ApplicationState applicationState_;
    std::optional<InstallationID> installationID_;
    std::optional<DisplayAccountLocalState> displayAccountState_;
    int refusedWrites_ = 0;
};

} // namespace ov::testing
