#pragma once

#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/settings/SettingAddress.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingKey.h"
#include "core/settings/SettingVocabulary.h"

#include <functional>
#include <optional>

namespace ov {

/// What every setting value type offers: equality, hashing and a stored form (to_json/from_json).
/// A type may add `isValidSettingValue()`; without it every value is valid.
template <class T>
concept SettingValue = std::equality_comparable<T> && requires(const T& value) {
    { std::hash<T>{}(value) } -> std::convertible_to<std::size_t>;
};

template <SettingValue T> bool isValidSettingValue(const T& value) {
    if constexpr (requires {
                      { value.isValidSettingValue() } -> std::convertible_to<bool>;
                  }) {
        return value.isValidSettingValue();
    } else {
        return true;
    }
}

/// One typed setting. The scope kind decides which address operations exist: a global setting has
/// one address, a per-display one an address per display and a waiting address, a
/// per-display-and-link one an address per display and link.
template <SettingValue Value, SettingScopeKind Scope> struct SettingDefinition {
    using ValueType = Value;
    using ScopeKind = Scope;

    SettingKey key;
    Value defaultValue;
    SettingOwner owner = SettingOwner::computer;
    SettingChangeTiming changeTiming = SettingChangeTiming::live;
    SettingsSection section = SettingsSection::general;

    SettingDescriptor descriptor() const {
        return {key, Scope::scope, owner, changeTiming, section};
    }

    /// The stored value when there is one and it is valid; the default otherwise. Never falls
    /// back from one address to another.
    Value resolve(const std::optional<Value>& stored) const {
        if (!stored || !isValidSettingValue(*stored)) {
            return defaultValue;
        }
        return *stored;
    }

    SettingAddress address() const requires std::same_as<Scope, GlobalSettingScope> {
        return {key, std::nullopt, std::nullopt};
    }
    SettingAddress
    address(InstallationID display) const requires std::same_as<Scope, DisplaySettingScope> {
        return {key, display, std::nullopt};
    }
    /// Where a value chosen before any display was known waits until it is handed to a display.
    SettingAddress waitingAddress() const requires std::same_as<Scope, DisplaySettingScope> {
        return {key, std::nullopt, std::nullopt};
    }
    SettingAddress
    address(InstallationID display,
            LinkKind link) const requires std::same_as<Scope, DisplayLinkSettingScope> {
        return {key, display, link};
    }

    friend bool operator==(const SettingDefinition&, const SettingDefinition&) = default;
};

} // namespace ov

template <class Value, class Scope> struct std::hash<ov::SettingDefinition<Value, Scope>> {
    std::size_t operator()(const ov::SettingDefinition<Value, Scope>& d) const noexcept {
        return ov::hashValues(d.key, d.defaultValue, d.owner, d.changeTiming, d.section);
    }
};
