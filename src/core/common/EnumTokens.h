#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace ov {

/// Specialised by every enumeration whose cases double as text tokens (stored forms, logs,
/// analytics). `tokens` lists the case texts in declaration order, so the case's underlying value is
/// its index; the specialisation is the one place a case and its text are paired.
template <class Enum>
struct EnumTokens;

template <class Enum>
concept TokenEnum = std::is_enum_v<Enum> && requires { EnumTokens<Enum>::tokens; };

/// The case's text.
template <TokenEnum Enum>
constexpr std::string_view toToken(Enum value) noexcept {
    constexpr auto& tokens = EnumTokens<Enum>::tokens;
    const auto index = static_cast<std::size_t>(value);
    return index < tokens.size() ? tokens[index] : std::string_view{};
}

/// The case whose text equals `text` exactly (case-sensitive); none for any other text.
template <TokenEnum Enum>
constexpr std::optional<Enum> fromToken(std::string_view text) noexcept {
    constexpr auto& tokens = EnumTokens<Enum>::tokens;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (tokens[index] == text) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

/// Every case in declaration order.
template <TokenEnum Enum>
constexpr auto allCases() noexcept {
    constexpr auto& tokens = EnumTokens<Enum>::tokens;
    std::array<Enum, tokens.size()> cases{};
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        cases[index] = static_cast<Enum>(index);
    }
    return cases;
}

/// Hashing by the case text, as the stored form does; keeps hashes stable if cases are reordered.
template <TokenEnum Enum>
struct TokenHash {
    std::size_t operator()(Enum value) const noexcept {
        return std::hash<std::string_view>{}(toToken(value));
    }
};

} // namespace ov

/// Declares the stored form of a token enumeration (its case text); define it in a .cpp with
/// OV_DEFINE_STORED_ENUM from core/common/StoredForm.h.
#define OV_DECLARE_STORED_ENUM(Enum)                                                                         \
    void to_json(nlohmann::json& json, Enum value);                                                          \
    void from_json(const nlohmann::json& json, Enum& value)
