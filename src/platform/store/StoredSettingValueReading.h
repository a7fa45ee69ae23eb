#pragma once

#include "core/settings/StoredSettingValue.h"

#include <optional>

namespace ov {

/// What one defaults key holds.
struct StoredSettingValueReading {
    enum class Kind { absent, unreadable, value };

    Kind kind = Kind::absent;
    /// The converted value of `value`.
    std::optional<StoredSettingValue> stored;

    static StoredSettingValueReading absent() { return {Kind::absent, std::nullopt}; }
    /// Something is stored, but not in a form the stored-value coding understands.
    static StoredSettingValueReading unreadable() { return {Kind::unreadable, std::nullopt}; }
    static StoredSettingValueReading value(StoredSettingValue stored) { return {Kind::value, std::move(stored)}; }

    friend bool operator==(const StoredSettingValueReading&, const StoredSettingValueReading&) = default;
};

} // namespace ov
