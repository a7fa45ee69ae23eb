/*
 * Keeps settings, application state, this installation's identity and the Display account state as
 * separate entries of the shared preferences document. Construction first migrates the stored
 * settings, so later calls work on the migrated entries. Each setting address is turned into a
 * document key, and values pass through a stored form on their way to and from JSON. Writes and
 * removals of settings are announced to the streams from changes(), after the document was
 * changed; the other entries are not announced. The coroutines hold one mutex for their whole
 * body.
 */
#include "platform/store/JsonDocumentSettingsStore.h"

#include "platform/store/JsonDocumentFile.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <vector>

namespace ov {

namespace {

constexpr const char* schemaVersionKey = "settingsSchemaVersion";
constexpr const char* applicationStateKey = "applicationState";
constexpr const char* installationIDKey = "installationID";
constexpr const char* displayAccountStateKey = "displayAccountState";
// Must equal the prefix under which JsonDocumentPeerRecordStore files its records, or no known
// displays are found for the migration.
constexpr std::string_view settingsPeerKeyPrefix = "peer.";

// Falls back to the initial state when there is no stored value; otherwise the tolerant reader
// decides what to keep.
ApplicationState readApplicationState(const PreferencesDomain& domain) {
    const auto reading = domain.storedValue(applicationStateKey);
    if (!reading.stored) {
        return ApplicationState::initial;
    }
    return ApplicationState::readTolerantly(nlohmann::json(*reading.stored));
}

} // namespace

JsonDocumentSettingsStore::JsonDocumentSettingsStore(PreferencesSuite suite, const SettingsMigrator& migrator,
                                                     LogSink& log, const std::filesystem::path& folder)
    : suite_(std::move(suite)), domain_(suite_, folder), log_(log),
      changeBroadcast_(BroadcastReplay::nothing(), StreamBuffering::unbounded()) {
    // Runs without the mutex: no other caller can have the store before its constructor returns.
    migrateStoredSettings(migrator);
}

// Gathers what the migrator needs in one pass over a copy of the document: setting values, known
// displays and the schema version. Entries of other kinds are passed over.
StoredSettings JsonDocumentSettingsStore::storedSettings(const PreferencesDomain& domain) {
    StoredSettings settings;
    const auto all = domain.persistentDomain();
    for (const auto& [key, object] : all.items()) {
        if (key.starts_with(settingUserDefaultsPrefix)) {
            const auto address = SettingAddressKey::address(key);
            auto value = StoredValueCoding::storedValueFromPropertyList(object);
            // An entry whose key gives no address or whose value has no stored form is left out.
            // The migration then does not erase it either, because it erases only what was
            // gathered here.
            if (address && value) {
                settings.values.insert_or_assign(*address, std::move(*value));
            }
        } else if (key.starts_with(settingsPeerKeyPrefix)) {
            // Only the key is looked at, so a display counts as known even if its record cannot be
            // decoded. A key whose remainder is no identifier is ignored.
            if (const auto peer = InstallationID::fromString(std::string_view(key).substr(settingsPeerKeyPrefix.size()))) {
                settings.knownDisplays.insert(*peer);
            }
        }
    }
    // A missing or non-numeric version leaves schemaVersion unset, which is different from a
    // stored version 0.
    if (const auto version = all.find(schemaVersionKey); version != all.end() && version->is_number()) {
        // A version written as 2.0 parses as floating point, so it needs its own branch.
        if (version->is_number_float()) {
            settings.schemaVersion = SettingsSchemaVersion{saturatingInt64(version->get<double>())};
        } else if (version->is_number_unsigned()) {
            // The parser gives non-negative integers this type, so an ordinary 3 comes through
            // here. Anything above INT64_MAX is held at INT64_MAX; a plain cast would turn
            // 18446744073709551615 into -1 and make a huge version look old.
            const auto value = version->get<std::uint64_t>();
            settings.schemaVersion = SettingsSchemaVersion{
                value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value)};
        } else {
            // Reached by negative numbers from the file and by signed values still held in memory.
            settings.schemaVersion = SettingsSchemaVersion{version->get<std::int64_t>()};
        }
    }
    return settings;
}

void JsonDocumentSettingsStore::migrateStoredSettings(const SettingsMigrator& migrator) {
    if (const auto failure = domain_.defaults->readFailure()) {
        // Nothing is known of the stored settings: migrating now would take them for none.
        log_.error(LogCategory::storage, *failure + "; the settings are not migrated now");
        // The version entry stays as it is, so a store opened later can still migrate.
        return;
    }
    const auto stored = storedSettings(domain_);
    const auto result = migrator.migrate(stored);
    const auto current = migrator.currentVersion.description();
    // Used for the log text only: an outcome without a version is shown as the default-constructed
    // one.
    const auto from = result.outcome.version.value_or(SettingsSchemaVersion{}).description();
    switch (result.outcome.kind) {
    case SettingsMigrationOutcome::Kind::migrated:
        log_.info(LogCategory::storage, fmt::format("Settings migrated from schema {} to {}", from, current));
        break;
    case SettingsMigrationOutcome::Kind::discarded:
        log_.warning(LogCategory::storage,
                     fmt::format("Settings of schema {} cannot be migrated to {}; the defaults apply", from, current));
        break;
    case SettingsMigrationOutcome::Kind::keptForNewerBuild:
        log_.warning(LogCategory::storage,
                     fmt::format("Settings of schema {} come from a newer build; they are read as far as possible and "
                                 "never rewritten",
                                 from));
        break;
    case SettingsMigrationOutcome::Kind::upToDate:
        break;
    case SettingsMigrationOutcome::Kind::initialised:
        log_.info(LogCategory::storage, fmt::format("Settings start at schema {}", current));
        break;
    }
    // Even an empty change would rewrite the file, so outcomes that need no write must leave
    // before it.
    if (!result.outcome.needsWrite()) {
        return;
    }
    // One replacement of the document: a crash never leaves half-migrated settings behind.
    domain_.defaults->change([&](nlohmann::json& values) {
        // Old keys go first, then the results are put in. With A and B stored and A and C as the
        // result, B disappears and A and C remain; in the opposite order A would be erased after
        // it was written. Peer records and the identity are not among these keys and stay.
        for (const auto& entry : stored.values) {
            if (const auto key = SettingAddressKey::key(entry.first)) {
                values.erase(*key);
            }
        }
        for (const auto& [address, value] : result.settings.values) {
            if (const auto key = SettingAddressKey::key(address)) {
                values[*key] = StoredValueCoding::propertyList(value);
            }
        }
        // Written in the same replacement as the values, so the version on disk always matches the
        // settings it came with.
        values[schemaVersionKey] = result.settings.schemaVersion.value_or(migrator.currentVersion).value;
    }).log(log_);
}

void JsonDocumentSettingsStore::write(const std::string& key, nlohmann::json object) {
    domain_.defaults->setObject(key, std::move(object)).log(log_);
}

void JsonDocumentSettingsStore::remove(const std::string& key) {
    domain_.defaults->removeObject(key).log(log_);
}

// The caller's `reading` is filled only when a stored value is accepted; on the absent and
// unreadable paths it is not touched. It is held by reference and must outlive the awaited call.
asio::awaitable<void> JsonDocumentSettingsStore::readValue(SettingAddress at, SettingValueReading& reading) {
    const std::lock_guard lock(mutex_);
    const auto key = SettingAddressKey::key(at);
    if (!key) {
        co_return;
    }
    const auto stored = domain_.storedValue(*key);
    switch (stored.kind) {
    case StoredSettingValueReading::Kind::absent:
        co_return;
    case StoredSettingValueReading::Kind::unreadable:
        log_.debug(LogCategory::storage,
                   fmt::format("The stored value of {} is not readable; its default applies", at.key.rawValue()));
        co_return;
    case StoredSettingValueReading::Kind::value:
        if (!reading.accept(*stored.stored)) {
            log_.debug(LogCategory::storage, fmt::format("The stored value of {} is not a valid {}; its default applies",
                                                         at.key.rawValue(), reading.typeName));
        }
        co_return;
    }
}

asio::awaitable<void> JsonDocumentSettingsStore::writeValue(std::optional<StoredSettingValue> value, SettingAddress at) {
    const std::lock_guard lock(mutex_);
    const auto key = SettingAddressKey::key(at);
    // No value here means there is nothing that can be stored, not a request to remove; the entry
    // already in the document stays and no change is announced.
    if (!key || !value) {
        log_.error(LogCategory::storage, fmt::format("A value of {} could not be stored", at.key.rawValue()));
        co_return;
    }
    write(*key, StoredValueCoding::propertyList(*value));
    // Announced after the write, so a listener that reads back finds the new value. `at` is moved
    // only here, after its last other use.
    changeBroadcast_.publish(std::move(at));
}

asio::awaitable<void> JsonDocumentSettingsStore::removeValue(SettingAddress at) {
    const std::lock_guard lock(mutex_);
    const auto key = SettingAddressKey::key(at);
    if (!key) {
        co_return;
    }
    // Removing what is not there neither rewrites the document nor announces a change.
    if (!domain_.persistentDomain().contains(*key)) {
        co_return;
    }
    remove(*key);
    changeBroadcast_.publish(std::move(at));
}

// Expects the caller to hold mutex_, which is not recursive, so it must not lock again.
void JsonDocumentSettingsStore::removeStoredValues(const std::function<bool(const SettingAddress&)>& predicate) {
    // Matches are collected from a copy first and removed afterwards. Each removal is a separate
    // replacement of the document with its own announcement: three matches give three writes.
    std::vector<std::pair<std::string, SettingAddress>> matching;
    const auto all = domain_.persistentDomain();
    for (const auto& entry : all.items()) {
        if (auto address = SettingAddressKey::address(entry.key()); address && predicate(*address)) {
            matching.emplace_back(entry.key(), std::move(*address));
        }
    }
    for (auto& [key, address] : matching) {
        remove(key);
        changeBroadcast_.publish(std::move(address));
    }
}

asio::awaitable<void> JsonDocumentSettingsStore::removeValues(std::unordered_set<SettingKey> forKeys) {
    const std::lock_guard lock(mutex_);
    // Only the key is compared, so a listed setting goes for every display it is stored for.
    removeStoredValues([&](const SettingAddress& address) { return forKeys.contains(address.key); });
    co_return;
}

asio::awaitable<void> JsonDocumentSettingsStore::removeValuesForDisplay(InstallationID display) {
    const std::lock_guard lock(mutex_);
    removeStoredValues([&](const SettingAddress& address) { return address.display == display; });
    co_return;
}

AsyncQueue<SettingAddress> JsonDocumentSettingsStore::changes() { return changeBroadcast_.makeStream(); }

asio::awaitable<ApplicationState> JsonDocumentSettingsStore::applicationState() {
    const std::lock_guard lock(mutex_);
    co_return readApplicationState(domain_);
}

asio::awaitable<void> JsonDocumentSettingsStore::setApplicationState(ApplicationState state) {
    const std::lock_guard lock(mutex_);
    const auto stored = StoredValueCoding::storedValueOf(state);
    if (!stored) {
        log_.error(LogCategory::storage, "The application state could not be stored");
        co_return;
    }
    write(applicationStateKey, StoredValueCoding::propertyList(*stored));
}

// Returns the stored identity, or creates and stores one on the first call. The lock covers both
// steps, so two callers at once on this store get the same identifier.
asio::awaitable<InstallationID> JsonDocumentSettingsStore::installationID() {
    const std::lock_guard lock(mutex_);
    const auto reading = domain_.storedValue(installationIDKey);
    if (reading.stored) {
        // The entry must be a string and parse as an identifier; failing either falls through to a
        // new identity.
        if (const auto* text = std::get_if<std::string>(&reading.stored->payload())) {
            if (const auto id = InstallationID::fromString(*text)) {
                co_return *id;
            }
        }
    }
    if (reading.kind != StoredSettingValueReading::Kind::absent) {
        // A new identity changes how every peer knows this machine: never let that pass unseen.
        log_.warning(LogCategory::storage,
                     "The stored installation identifier is not readable; this installation takes a new identity");
    }
    const auto id = InstallationID::random();
    // Stored before it is returned, so the next call finds this identifier and does not draw
    // another.
    write(installationIDKey, id.uuidString());
    log_.info(LogCategory::storage, "This installation is " + id.uuidString());
    co_return id;
}

asio::awaitable<void> JsonDocumentSettingsStore::adoptInstallationID(InstallationID id) {
    const std::lock_guard lock(mutex_);
    write(installationIDKey, id.uuidString());
    log_.info(LogCategory::storage, "This installation adopted the identifier " + id.uuidString());
    co_return;
}

asio::awaitable<std::optional<DisplayAccountLocalState>> JsonDocumentSettingsStore::displayAccountState() {
    const std::lock_guard lock(mutex_);
    const auto reading = domain_.storedValue(displayAccountStateKey);
    if (!reading.stored) {
        co_return std::nullopt;
    }
    auto state = StoredValueCoding::decode<DisplayAccountLocalState>(*reading.stored);
    // The entry is left in the document; only this answer is none.
    if (!state) {
        log_.warning(LogCategory::storage, "The stored Display account state is not readable; it reads as none");
    }
    co_return state;
}

asio::awaitable<void> JsonDocumentSettingsStore::setDisplayAccountState(std::optional<DisplayAccountLocalState> state) {
    const std::lock_guard lock(mutex_);
    // None means forget the state: the entry is removed, not stored as null.
    if (!state) {
        remove(displayAccountStateKey);
        co_return;
    }
    const auto stored = StoredValueCoding::storedValueOf(*state);
    if (!stored) {
        log_.error(LogCategory::storage, "The Display account state could not be stored");
        co_return;
    }
    write(displayAccountStateKey, StoredValueCoding::propertyList(*stored));
}

// Reads through a temporary domain, without building a store, so no migration runs and mutex_ is
// not involved.
ApplicationState JsonDocumentSettingsStore::storedApplicationState(const PreferencesSuite& suite,
                                                                   const std::filesystem::path& folder) {
    return readApplicationState(PreferencesDomain(suite, folder));
}

} // namespace ov
