/*
 * Converts setting values to and from JSON and hashes them. Writing visits the payload and emits
 * it bare, without a type tag, so reading has to infer the form from the JSON value alone. Lists
 * and records recurse in all three operations: writing through the JSON library's conversion back
 * into to_json, reading through read, hashing through the hash operator itself. A value that
 * cannot be read throws from whatever depth it sits at and fails the whole conversion.
 */
#include "core/settings/StoredSettingValue.h"

#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"

#include <cmath>
#include <limits>
#include <optional>

namespace ov {

void to_json(nlohmann::json& json, const StoredSettingValue& value) {
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, StoredSettingValue::List>) {
                // Starting from an explicit array makes an empty list come out as [] and not as
                // null; the record branch does the same with {}.
                json = nlohmann::json::array();
                for (const auto& element : payload) {
                    json.push_back(element);
                }
            } else if constexpr (std::is_same_v<T, StoredSettingValue::Record>) {
                json = nlohmann::json::object();
                for (const auto& [key, element] : payload) {
                    json[key] = element;
                }
            } else {
                json = payload;
            }
        },
        value.payload());
}

namespace {

// The integer reading, without throwing: whole numbers within the signed 64-bit range.
std::optional<std::int64_t> integerValue(const nlohmann::json& json) {
    // The JSON library counts unsigned numbers as integers too, so this test must come first: the
    // signed read below would wrap a number above the signed maximum.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer()) {
        return json.get<std::int64_t>();
    }
    const double value = json.get<double>();
    // The upper bound is exclusive because 2^63 is exact as a double yet does not fit the signed
    // type, while -2^63 does. So 3.0 gives 3, but 2.5 and 1e300 give no integer.
    if (std::isfinite(value) && std::trunc(value) == value && value >= -9223372036854775808.0 &&
        value < 9223372036854775808.0) {
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// Flag first, then integer, then number: a stored flag never reads as 0 or 1, and a whole number
// reads as an integer.
StoredSettingValue read(const nlohmann::json& json) {
    if (json.is_boolean()) {
        return StoredSettingValue::flag(json.get<bool>());
    }
    if (json.is_number()) {
        if (const auto integer = integerValue(json)) {
            return StoredSettingValue::integer(*integer);
        }
        // Reached by fractions and by whole numbers beyond the signed range, which may lose low
        // digits as a double.
        return StoredSettingValue::number(json.get<double>());
    }
    if (json.is_string()) {
        return StoredSettingValue::text(json.get<std::string>());
    }
    if (json.is_array()) {
        StoredSettingValue::List list;
        list.reserve(json.size());
        for (const auto& element : json) {
            list.push_back(read(element));
        }
        return StoredSettingValue::list(std::move(list));
    }
    if (json.is_object()) {
        StoredSettingValue::Record record;
        for (const auto& [key, element] : json.items()) {
            record.emplace(key, read(element));
        }
        return StoredSettingValue::record(std::move(record));
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Not a stored setting value");
}

} // namespace

void from_json(const nlohmann::json& json, StoredSettingValue& value) {
    // The reading finishes before the assignment, so a throw leaves the target as it was.
    value = read(json);
}

} // namespace ov

std::size_t
std::hash<ov::StoredSettingValue>::operator()(const ov::StoredSettingValue& value) const noexcept {
    // Seeding with the form's index lets an empty list and an empty record start from different
    // seeds.
    std::size_t seed = value.payload().index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, ov::StoredSettingValue::List>) {
                for (const auto& element : payload) {
                    ov::hashCombine(seed, (*this)(element));
                }
            } else if constexpr (std::is_same_v<T, ov::StoredSettingValue::Record>) {
                // The map iterates in key order, so equal records hash equally however they were
                // filled.
                for (const auto& [key, element] : payload) {
                    ov::hashCombine(seed, std::hash<std::string>{}(key));
                    ov::hashCombine(seed, (*this)(element));
                }
            } else if constexpr (std::is_same_v<T, double>) {
                ov::hashCombine(seed, ov::hashDouble(payload));
            } else {
                ov::hashCombine(seed, std::hash<T>{}(payload));
            }
        },
        value.payload());
    return seed;
}
