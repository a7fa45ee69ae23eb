#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov {

/// One text parameter of an analytics event. Every value is made by one of the constructors, which
/// fix how a kind of value becomes text, and is cut to its first `maximumValueCharacters`
/// user-perceived characters (never inside a character built from several code points). The name
/// is a fixed snake_case text and is never cut.
struct AnalyticsPackageParameter {
    static constexpr std::size_t maximumValueCharacters = 100;

    std::string name;
    std::string value;

    /// An enumeration gives its case name.
    template <TokenEnum Enum>
    AnalyticsPackageParameter(std::string_view name, Enum value)
        : AnalyticsPackageParameter(name, std::string_view(toToken(value))) {}
    /// "true" or "false", never a digit.
    AnalyticsPackageParameter(std::string_view name, bool value);
    /// Decimal text, a leading "-" when negative, no grouping.
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) AnalyticsPackageParameter(std::string_view name, Integer value)
        : AnalyticsPackageParameter(name, std::string_view(std::to_string(static_cast<std::int64_t>(value)))) {}
    AnalyticsPackageParameter(std::string_view name, std::string_view value);
    AnalyticsPackageParameter(std::string_view name, const char* value)
        : AnalyticsPackageParameter(name, std::string_view(value)) {}
    AnalyticsPackageParameter(std::string_view name, const std::string& value)
        : AnalyticsPackageParameter(name, std::string_view(value)) {}

    friend bool operator==(const AnalyticsPackageParameter&, const AnalyticsPackageParameter&) = default;
};

using AnalyticsPackageParameters = std::vector<AnalyticsPackageParameter>;

/// The first `characters` user-perceived characters of `text` (grapheme clusters); the whole text
/// when it is no longer.
std::string firstCharacters(std::string_view text, std::size_t characters);

/// The package form of one analytics event: a fixed snake_case name and its parameters in order.
struct AnalyticsPackageEvent {
    std::string name;
    AnalyticsPackageParameters parameters;

    /// The name with the parameters that are present, in the order given; absent ones are left
    /// out, never sent as empty texts.
    static AnalyticsPackageEvent present(std::string_view name,
                                         std::initializer_list<std::optional<AnalyticsPackageParameter>> parameters);

    /// Name to value, one entry per distinct name; a later parameter replaces an earlier one of the
    /// same name.
    std::unordered_map<std::string, std::string> parameterValues() const;

    friend bool operator==(const AnalyticsPackageEvent&, const AnalyticsPackageEvent&) = default;
};

/// The parameter when the value is present; for optional fields of summaries.
template <class Value>
std::optional<AnalyticsPackageParameter> optionalParameter(std::string_view name, const std::optional<Value>& value) {
    if (!value) {
        return std::nullopt;
    }
    return AnalyticsPackageParameter(name, *value);
}

/// Appends the parameter when the value is present.
template <class Value>
void appendIfPresent(AnalyticsPackageParameters& parameters, std::string_view name, const std::optional<Value>& value) {
    if (value) {
        parameters.emplace_back(name, *value);
    }
}

} // namespace ov

template <> struct std::hash<ov::AnalyticsPackageParameter> {
    std::size_t operator()(const ov::AnalyticsPackageParameter& parameter) const noexcept {
        return ov::hashValues(parameter.name, parameter.value);
    }
};
