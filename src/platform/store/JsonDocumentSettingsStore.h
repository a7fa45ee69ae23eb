#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/logging/LogSink.h"
#include "core/settings/ApplicationState.h"
#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingsMigration.h"
#include "platform/store/PreferencesDomain.h"
#include "platform/store/SettingAddressKey.h"
#include "platform/store/StoredValueCoding.h"
#include "ports/store/SettingsStore.h"

#include <filesystem>
#include <functional>
#include <mutex>

namespace ov {

/// The application's settings store over the build's defaults document: setting values by address,
/// the application state, this installation's identifier and the Display account's local state.
/// Stored settings are brought to the migrator's schema when the store is made, before anyone can
/// reach it. Every setting write and removal is announced on the `changes()` streams; nothing else
/// is, and nothing another process writes.
///
/// Operations take effect one at a time, in the order they were started; each is a short read or
/// one atomic rewrite of the document. Messages go to the log in category `storage`.
class JsonDocumentSettingsStore final : public SettingsStore {
public:
    JsonDocumentSettingsStore(PreferencesSuite suite, const SettingsMigrator& migrator, LogSink& log,
                              const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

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

    const PreferencesSuite& suite() const noexcept { return suite_; }

    /// The application state a suite holds, read as the store reads it; logs nothing.
    static ApplicationState storedApplicationState(const PreferencesSuite& suite,
                                                   const std::filesystem::path& folder = PreferencesSuite::defaultFolder());
    /// A global setting's effective value in a suite: the stored value when valid, else the default.
    template <SettingValue T>
    static T storedValue(const SettingDefinition<T, GlobalSettingScope>& definition, const PreferencesSuite& suite,
                         const std::filesystem::path& folder = PreferencesSuite::defaultFolder()) {
        std::optional<T> stored;
        if (const auto key = SettingAddressKey::key(definition.address())) {
            const auto reading = PreferencesDomain(suite, folder).storedValue(*key);
            if (reading.stored) {
                stored = StoredValueCoding::decode<T>(*reading.stored);
            }
        }
        return definition.resolve(stored);
    }

    /// The stored settings the migration starts from: setting keys that parse and convert, the
    /// schema version when it is a number, and the peers with a record as known displays.
    static StoredSettings storedSettings(const PreferencesDomain& domain);

private:
    void migrateStoredSettings(const SettingsMigrator& migrator);
    void removeStoredValues(const std::function<bool(const SettingAddress&)>& predicate);
    void write(const std::string& key, nlohmann::json object);
    void remove(const std::string& key);

    PreferencesSuite suite_;
    PreferencesDomain domain_;
    LogSink& log_;
    std::mutex mutex_;
    Broadcast<SettingAddress> changeBroadcast_;
};

} // namespace ov
