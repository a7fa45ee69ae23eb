#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ov::wire {

struct StructuredValue;

/// An integer as written: its sign and a magnitude that fits in 64 bits. Minus zero
/// keeps its sign flag but is zero.
struct StructuredInteger {
    bool isNegative = false;
    std::uint64_t magnitude = 0;
    friend constexpr bool operator==(const StructuredInteger&, const StructuredInteger&) = default;
};

/// A parsed JSON object. The text's member order is not kept; a name occurs once.
struct StructuredObject {
    std::map<std::string, StructuredValue, std::less<>> members;
    friend bool operator==(const StructuredObject&, const StructuredObject&);
};

/// Any other well-formed number: a fraction, an exponent or a magnitude of 2^64 or more.
/// Its value is not kept.
struct OtherNumber {
    friend constexpr bool operator==(const OtherNumber&, const OtherNumber&) = default;
};
struct Null {
    friend constexpr bool operator==(const Null&, const Null&) = default;
};

/// One parsed JSON value.
struct StructuredValue {
    using Array = std::vector<StructuredValue>;
    std::variant<StructuredObject, Array, std::string, StructuredInteger, bool, OtherNumber, Null> value;

    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&value); }
    bool isNull() const noexcept { return std::holds_alternative<Null>(value); }

    friend bool operator==(const StructuredValue&, const StructuredValue&) = default;
};

inline bool operator==(const StructuredObject& a, const StructuredObject& b) { return a.members == b.members; }

}  // namespace ov::wire
