#include "platform/store/StoredValueCoding.h"

#include "core/common/StoredForm.h"

#include <cstdint>
#include <limits>

namespace ov {

namespace {

// `enclosing`: how many lists and records hold `object`.
std::optional<StoredSettingValue> fromJson(const nlohmann::json& object, int enclosing) {
    if (object.is_structured() && enclosing >= stored::maximumNestingDepth) {
        return std::nullopt;
    }
    switch (object.type()) {
    case nlohmann::json::value_t::string:
        return StoredSettingValue::text(object.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return StoredSettingValue::flag(object.get<bool>());
    case nlohmann::json::value_t::number_float:
        return StoredSettingValue::number(object.get<double>());
    case nlohmann::json::value_t::number_integer:
        return StoredSettingValue::integer(object.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = object.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return StoredSettingValue::integer(static_cast<std::int64_t>(value));
    }
    case nlohmann::json::value_t::array: {
        StoredSettingValue::List list;
        list.reserve(object.size());
        for (const auto& element : object) {
            auto converted = fromJson(element, enclosing + 1);
            if (!converted) {
                return std::nullopt;
            }
            list.push_back(std::move(*converted));
        }
        return StoredSettingValue::list(std::move(list));
    }
    case nlohmann::json::value_t::object: {
        StoredSettingValue::Record record;
        for (const auto& [key, element] : object.items()) {
            auto converted = fromJson(element, enclosing + 1);
            if (!converted) {
                return std::nullopt;
            }
            record.emplace(key, std::move(*converted));
        }
        return StoredSettingValue::record(std::move(record));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<StoredSettingValue> StoredValueCoding::storedValueFromPropertyList(const nlohmann::json& object) {
    return fromJson(object, 0);
}

nlohmann::json StoredValueCoding::propertyList(const StoredSettingValue& value) {
    return std::visit(
        [](const auto& payload) -> nlohmann::json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, StoredSettingValue::List>) {
                auto array = nlohmann::json::array();
                for (const auto& element : payload) {
                    array.push_back(propertyList(element));
                }
                return array;
            } else if constexpr (std::is_same_v<T, StoredSettingValue::Record>) {
                auto object = nlohmann::json::object();
                for (const auto& [key, element] : payload) {
                    object[key] = propertyList(element);
                }
                return object;
            } else {
                return nlohmann::json(payload);
            }
        },
        value.payload());
}

} // namespace ov
