#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// A setting value in neutral form: how the settings store keeps every typed value. Stored
/// untagged; reading tries a flag, an integer, a number, a text, a list and a record in that order,
/// so a stored flag never comes back as an integer and a whole number comes back as an integer.
class StoredSettingValue {
public:
    using List = std::vector<StoredSettingValue>;
    using Record = std::map<std::string, StoredSettingValue>;
    using Payload = std::variant<bool, std::int64_t, double, std::string, List, Record>;

    StoredSettingValue() = default;
    static StoredSettingValue flag(bool value) {
        return StoredSettingValue(std::in_place_index<0>, value);
    }
    static StoredSettingValue integer(std::int64_t value) {
        return StoredSettingValue(std::in_place_index<1>, value);
    }
    static StoredSettingValue number(double value) {
        return StoredSettingValue(std::in_place_index<2>, value);
    }
    static StoredSettingValue text(std::string value) {
        return StoredSettingValue(std::in_place_index<3>, std::move(value));
    }
    static StoredSettingValue list(List value) {
        return StoredSettingValue(std::in_place_index<4>, std::move(value));
    }
    static StoredSettingValue record(Record value) {
        return StoredSettingValue(std::in_place_index<5>, std::move(value));
    }

    const Payload& payload() const noexcept { return payload_; }

    friend bool operator==(const StoredSettingValue&, const StoredSettingValue&) = default;

private:
    // Builds the payload in place; moving a finished payload in trips GCC 12's false
    // "maybe uninitialized" warning on the variant's members.
    template <std::size_t Index, class Argument>
    StoredSettingValue(std::in_place_index_t<Index> index, Argument&& argument)
        : payload_(index, std::forward<Argument>(argument)) {}
    Payload payload_;
};

/// Written as the bare value. Reading fails with "Not a stored setting value" for anything that is
/// none of the six forms (null).
void to_json(nlohmann::json& json, const StoredSettingValue& value);
void from_json(const nlohmann::json& json, StoredSettingValue& value);

} // namespace ov

template <> struct std::hash<ov::StoredSettingValue> {
    std::size_t operator()(const ov::StoredSettingValue& value) const noexcept;
};
