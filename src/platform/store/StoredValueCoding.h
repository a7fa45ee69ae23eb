#pragma once

#include "core/settings/StoredSettingValue.h"
#include "ports/store/SettingValueCoding.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ov {

/// How values travel between typed values, the neutral `StoredSettingValue` and the objects of the
/// defaults document (JSON values). Booleans, integers and floating-point numbers are three JSON
/// types and stay three kinds of value: `true` never reads as 1, and 2.0 never as the integer 2.
struct StoredValueCoding {
    /// Text, flag, number, integer, list or record; none for a null, for an integer beyond the
    /// signed 64-bit range, for lists and records nested deeper than the stored forms' limit
    /// (`stored::maximumNestingDepth`), or for a list or record holding any such value.
    static std::optional<StoredSettingValue> storedValueFromPropertyList(const nlohmann::json& object);
    /// Reads back as the same value through `storedValueFromPropertyList`.
    static nlohmann::json propertyList(const StoredSettingValue& value);

    /// A typed value's stored form through its JSON coding; none when it has none.
    template <class T>
    static std::optional<StoredSettingValue> storedValueOf(const T& value) {
        return settingValueCoding::storedValue(value);
    }
    /// A stored value read by `T`'s own coding; none on any error.
    template <class T>
    static std::optional<T> decode(const StoredSettingValue& stored) {
        return settingValueCoding::decode<T>(stored);
    }
};

} // namespace ov
