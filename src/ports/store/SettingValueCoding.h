#pragma once

// How typed values travel to and from the neutral `StoredSettingValue`: through their JSON coding.
// Every store keeps typed values this way, so a value written by one store reads back in another.

#include "core/common/StoredForm.h"
#include "core/settings/StoredSettingValue.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

namespace ov::settingValueCoding {

namespace detail {

// A JSON null or a non-finite number anywhere makes the whole value unstorable: neither has a
// stored form, and a non-finite number would not read back as itself.
inline bool isStorable(const nlohmann::json& json) {
    if (json.is_null()) {
        return false;
    }
    if (json.is_number_float()) {
        return std::isfinite(json.get<double>());
    }
    if (json.is_structured()) {
        for (const auto& element : json) {
            if (!isStorable(element)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace detail

/// The value's stored form: its JSON coding as a `StoredSettingValue`. A record becomes `record`, a
/// list `list`, a whole number `integer`. None when the coding fails or holds a null or a
/// non-finite number anywhere.
template <class T>
std::optional<StoredSettingValue> storedValue(const T& value) {
    try {
        const nlohmann::json json = value;
        if (!detail::isStorable(json)) {
            return std::nullopt;
        }
        return json.template get<StoredSettingValue>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The stored value read as `T` by `T`'s own coding; none on any reading error.
template <class T>
std::optional<T> decode(const StoredSettingValue& stored) {
    try {
        const nlohmann::json json = stored;
        return stored::read<T>(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace ov::settingValueCoding
