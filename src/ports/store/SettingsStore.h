#pragma once

#include "core/account/DisplayAccountRecord.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/settings/ApplicationState.h"
#include "core/settings/SettingAddress.h"
#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingKey.h"
#include "core/settings/StoredSettingValue.h"
#include "ports/store/SettingValueCoding.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ov {

/// The unqualified name of a setting value type, as the store's log lines give it.
template <class T>
std::string_view settingTypeName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "Bool";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "Int";
    } else if constexpr (std::is_same_v<T, double>) {
        return "Double";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "String";
    } else {
        // "... [with T = ov::LogVerbosity; ...]": the text after "T = " up to ';' or ']', without
        // its namespaces.
        const std::string_view signature = __PRETTY_FUNCTION__;
        auto start = signature.find("T = ");
        if (start == std::string_view::npos) {
            return "value";
        }
        start += 4;
        const auto end = signature.find_first_of(";]", start);
        std::string_view name = signature.substr(start, end - start);
        const auto templateStart = name.find('<');
        const auto lastScope = name.substr(0, templateStart).rfind("::");
        if (lastScope != std::string_view::npos) {
            name.remove_prefix(lastScope + 2);
        }
        return name;
    }
}

/// A typed read in progress: the store hands the stored value to `accept`, which keeps it when it
/// reads as the requested type and is a valid value of it.
struct SettingValueReading {
    std::string_view typeName;
    std::function<bool(const StoredSettingValue&)> accept;
};

/// Setting values by address, the application state, this installation's identifier and the
/// Display account's local state. One shared instance; its operations take effect one after
/// another in the order they were started. Nothing here fails: what cannot be read counts as
/// absent, and what cannot be stored leaves the previous value.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The value stored at exactly this address (no fallback from a display's address to the
    /// global one); none when nothing is stored, it does not read as `T`, or `T` calls it invalid.
    template <SettingValue T>
    asio::awaitable<std::optional<T>> value(SettingAddress at) {
        std::optional<T> result;
        SettingValueReading reading{settingTypeName<T>(), [&result](const StoredSettingValue& stored) {
                                        auto decoded = settingValueCoding::decode<T>(stored);
                                        if (!decoded || !isValidSettingValue(*decoded)) {
                                            return false;
                                        }
                                        result = std::move(decoded);
                                        return true;
                                    }};
        co_await readValue(std::move(at), reading);
        co_return result;
    }

    /// Stores the value, replacing any value there, and announces the address on every open
    /// `changes()` stream (also when the value did not change).
    template <SettingValue T>
    asio::awaitable<void> setValue(T value, SettingAddress at) {
        co_await writeValue(settingValueCoding::storedValue(value), std::move(at));
    }

    /// The typed operations' seam. `readValue` calls `reading.accept` with the stored value, if any,
    /// before it completes. `writeValue` with no value means the value had no stored form: the
    /// store logs that and keeps what it had.
    virtual asio::awaitable<void> readValue(SettingAddress at, SettingValueReading& reading) = 0;
    virtual asio::awaitable<void> writeValue(std::optional<StoredSettingValue> value, SettingAddress at) = 0;

    /// The setting's default applies again; announces the address only when a value was removed.
    virtual asio::awaitable<void> removeValue(SettingAddress at) = 0;
    /// Every stored value whose key is one of these, whatever its display and link; announces each.
    virtual asio::awaitable<void> removeValues(std::unordered_set<SettingKey> forKeys) = 0;
    /// Every stored value naming this display, with or without a link; announces each.
    virtual asio::awaitable<void> removeValuesForDisplay(InstallationID display) = 0;

    /// A new stream of the addresses of later writes and removals through this store, in order.
    /// Nothing from before it opened, nothing for the state, identifier or account state, nothing
    /// written by anyone else. Callable from any thread; unbounded.
    virtual AsyncQueue<SettingAddress> changes() = 0;

    /// `ApplicationState::initial` when missing or unreadable; unreadable fields read as defaults.
    virtual asio::awaitable<ApplicationState> applicationState() = 0;
    /// Stored whole; not announced.
    virtual asio::awaitable<void> setApplicationState(ApplicationState state) = 0;

    /// Created at random and stored on the first call of a fresh store; the same from then on,
    /// across launches, until `adoptInstallationID`.
    virtual asio::awaitable<InstallationID> installationID() = 0;
    virtual asio::awaitable<void> adoptInstallationID(InstallationID id) = 0;

    /// None when none is stored or it cannot be read.
    virtual asio::awaitable<std::optional<DisplayAccountLocalState>> displayAccountState() = 0;
    /// None removes the stored state. Not announced.
    virtual asio::awaitable<void> setDisplayAccountState(std::optional<DisplayAccountLocalState> state) = 0;
};

} // namespace ov
