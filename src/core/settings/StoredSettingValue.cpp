#include "core/settings/StoredSettingValue.h"

#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"

namespace ov {

void to_json(nlohmann::json& json, const StoredSettingValue& value) {
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, StoredSettingValue::List>) {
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

void from_json(const nlohmann::json& json, StoredSettingValue& value) {
    if (json.is_boolean()) {
        value = StoredSettingValue::flag(json.get<bool>());
        return;
    }
    if (json.is_number()) {
        try {
            value = StoredSettingValue::integer(stored::readInt64(json));
        } catch (const StoredFormError&) {
            value = StoredSettingValue::number(json.get<double>());
        }
        return;
    }
    if (json.is_string()) {
        value = StoredSettingValue::text(json.get<std::string>());
        return;
    }
    if (json.is_array()) {
        StoredSettingValue::List list;
        list.reserve(json.size());
        for (const auto& element : json) {
            list.push_back(element.get<StoredSettingValue>());
        }
        value = StoredSettingValue::list(std::move(list));
        return;
    }
    if (json.is_object()) {
        StoredSettingValue::Record record;
        for (const auto& [key, element] : json.items()) {
            record.emplace(key, element.get<StoredSettingValue>());
        }
        value = StoredSettingValue::record(std::move(record));
        return;
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Not a stored setting value");
}

} // namespace ov

std::size_t std::hash<ov::StoredSettingValue>::operator()(const ov::StoredSettingValue& value) const noexcept {
    std::size_t seed = value.payload().index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, ov::StoredSettingValue::List>) {
                for (const auto& element : payload) {
                    ov::hashCombine(seed, (*this)(element));
                }
            } else if constexpr (std::is_same_v<T, ov::StoredSettingValue::Record>) {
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
