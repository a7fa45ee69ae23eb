#pragma once

#include "application/services/LiveSettings.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/RunningSessionSettingChange.h"
#include "core/common/EnumTokens.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/logging/LogSink.h"
#include "core/peer/Role.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingsMigration.h"
#include "ports/store/SettingsStore.h"
#include "ports/system/Diagnostics.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ov {

/// Why a setting write was refused.
enum class SettingRejection { invalidValue, notOwnedByThisRole };

template <>
struct EnumTokens<SettingRejection> {
    static constexpr std::array<std::string_view, 2> tokens{"invalidValue", "notOwnedByThisRole"};
};

/// What a setting write did: changed the effective value (taking effect as the definition's timing
/// says), changed nothing, or was refused.
struct SettingWriteOutcome {
    struct Applied {
        SettingChangeTiming timing;
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    struct Unchanged {
        friend bool operator==(const Unchanged&, const Unchanged&) = default;
    };
    struct Rejected {
        SettingRejection reason;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    std::variant<Applied, Unchanged, Rejected> value;

    static SettingWriteOutcome applied(SettingChangeTiming timing) { return {Applied{timing}}; }
    static SettingWriteOutcome unchanged() { return {Unchanged{}}; }
    static SettingWriteOutcome rejected(SettingRejection reason) { return {Rejected{reason}}; }
    bool isApplied() const noexcept { return std::holds_alternative<Applied>(value); }

    friend bool operator==(const SettingWriteOutcome&, const SettingWriteOutcome&) = default;
};

/// A source of the setting fields of a diagnostics summary.
class SettingsDiagnosticsSource {
public:
    virtual ~SettingsDiagnosticsSource() = default;
    virtual asio::awaitable<std::vector<DiagnosticsField>> diagnosticsFields() = 0;
};

/// A setting value as text, for log lines and diagnostics: a flag as true or false, an enumeration
/// as its case name, the listening port as "automatic" or "fixed port N", a modifier set by its
/// modifier names, anything else by its stored form.
template <class Value>
std::string settingValueText(const Value& value) {
    if constexpr (std::is_same_v<Value, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return value;
    } else if constexpr (std::is_integral_v<Value>) {
        return std::to_string(value);
    } else if constexpr (TokenEnum<Value>) {
        return std::string(toToken(value));
    } else if constexpr (std::is_same_v<Value, ListeningPortChoice>) {
        return value.fixedPort() ? "fixed port " + std::to_string(value.fixedPort()->number()) : "automatic";
    } else if constexpr (requires { { value.token() } -> std::convertible_to<std::string>; }) {
        return value.token();
    } else {
        try {
            return nlohmann::json(value).dump();
        } catch (const std::exception&) {
            return "?";
        }
    }
}

/// The running role's typed access to the settings catalogue behind the settings store. Reads
/// resolve the stored value against the definition's default and validity rule. Writes check that
/// the setting belongs to the running role and that the value is valid, never store a default, log
/// every effective change and answer with a `SettingWriteOutcome`; the settings that running state
/// follows live (the table in LiveSettings.h) hand the value written to the live target, which has
/// applied it before `set` or `reset` returns. A reset of per-display values is told to the
/// propagation target.
///
/// Holds no state beyond its references: every operation reads the store afresh and runs on the
/// caller's executor. An operation is not atomic across its store calls. The store, targets,
/// analytics front and log must outlive it.
class RoleSettings final : public SettingsDiagnosticsSource {
public:
    RoleSettings(Role role, SettingsStore& store, SettingsPropagationTarget& propagation, LiveSettingsTarget& live,
                 ProductAnalytics& analytics, LogSink& log)
        : role_(role), store_(store), propagation_(propagation), live_(live), analytics_(analytics), log_(log) {}

    Role role() const noexcept { return role_; }

    /// The store's stream of changed addresses, unchanged.
    AsyncQueue<SettingAddress> changes() { return store_.changes(); }

    template <SettingValue Value>
    asio::awaitable<Value> value(const SettingDefinition<Value, GlobalSettingScope>& definition) {
        co_return definition.resolve(co_await store_.value<Value>(definition.address()));
    }

    /// Writes a global setting; an applied change is told to analytics and, when running state
    /// follows it live, carried to the live target.
    template <SettingValue Value>
    asio::awaitable<SettingWriteOutcome> set(Value newValue, const SettingDefinition<Value, GlobalSettingScope>& definition) {
        const SettingWriteOutcome outcome = co_await write(newValue, definition, definition.address());
        if (outcome.isApplied()) {
            analytics_.settingChanged(definition, newValue);
            if (auto effect = live_settings::effectOf(live_, definition.key, newValue)) {
                co_await std::move(*effect);
            }
        }
        co_return outcome;
    }

    /// Writes at an address the caller chose; tells neither analytics nor the running sessions.
    template <SettingValue Value, SettingScopeKind Scope>
    asio::awaitable<SettingWriteOutcome> write(Value newValue, const SettingDefinition<Value, Scope>& definition,
                                               SettingAddress at) {
        if (!includes(definition.owner, role_)) {
            co_return SettingWriteOutcome::rejected(SettingRejection::notOwnedByThisRole);
        }
        if (!isValidSettingValue(newValue)) {
            co_return SettingWriteOutcome::rejected(SettingRejection::invalidValue);
        }
        const std::optional<Value> stored = co_await store_.value<Value>(at);
        if (newValue == definition.defaultValue) {
            // Also clears a stored value that does not read as a valid one (which `stored` cannot
            // show); removing nothing changes and announces nothing.
            co_await store_.removeValue(at);
        } else if (!stored || *stored != newValue) {
            co_await store_.setValue(newValue, at);
        }
        if (definition.resolve(stored) == newValue) {
            co_return SettingWriteOutcome::unchanged();
        }
        log_.info(LogCategory::settings, definition.key.rawValue() + " set to " + settingValueText(newValue));
        co_return SettingWriteOutcome::applied(definition.changeTiming);
    }

    /// Removes the stored values of a group of settings, tells analytics and the running sessions,
    /// and returns every entry removed, in catalogue order.
    asio::awaitable<std::vector<SettingDescriptor>> reset(SettingsReset kind);

    /// The settings a diagnostics summary lists, for those the running role owns.
    asio::awaitable<std::vector<DiagnosticsField>> diagnosticsFields() override;

private:
    asio::awaitable<void> followReset(const std::vector<SettingDescriptor>& entries);

    const Role role_;
    SettingsStore& store_;
    SettingsPropagationTarget& propagation_;
    LiveSettingsTarget& live_;
    ProductAnalytics& analytics_;
    LogSink& log_;
};

} // namespace ov
