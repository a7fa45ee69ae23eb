#pragma once

#include "core/time/WallClockDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

class PropertyList;

/// A property-list dictionary: keys in file order (a later duplicate key is ignored on lookup).
struct PropertyListDictionary {
    std::vector<std::string> keys;
    std::vector<PropertyList> values;
    bool operator==(const PropertyListDictionary&) const;
};

/// The base64 text of a <data> element, kept as written: nothing here needs its bytes.
struct PropertyListData {
    std::string base64;
    bool operator==(const PropertyListData&) const = default;
};

/// A property-list value and its XML form, the one the record files of the Display account use.
/// Reading is bounded (nesting depth, no external entities) and never throws: a document that is
/// not a well-formed property list reads as none.
class PropertyList {
public:
    using Array = std::vector<PropertyList>;
    using Value = std::variant<std::string, std::int64_t, double, bool, WallClockDate, PropertyListData, Array,
                               PropertyListDictionary>;

    static constexpr int maximumDepth = 32;

    PropertyList() : value_(PropertyListDictionary{}) {}
    PropertyList(Value value) : value_(std::move(value)) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, PropertyList> &&
                 !std::is_same_v<std::remove_cvref_t<T>, Value> && std::is_constructible_v<Value, T>)
    PropertyList(T&& value) : value_(std::forward<T>(value)) {}

    const Value& value() const noexcept { return value_; }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value_);
    }

    /// The value under `key` when this is a dictionary holding it.
    const PropertyList* find(std::string_view key) const noexcept;
    /// Adds or replaces `key` of a dictionary (a no-op for other values).
    void set(std::string_view key, PropertyList value);

    static std::optional<PropertyList> parseXML(std::string_view document);
    /// The XML document; none when a value cannot be written (a date that is not finite or lies
    /// outside the years 1 to 9999). Dates are written in whole seconds, as the format has it.
    std::optional<std::string> xml() const;

    bool operator==(const PropertyList&) const = default;

private:
    Value value_;
};

} // namespace ov
