#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace ov {

/// Enumerations whose cases double as text tokens (stored values, log words) declare a
/// specialisation of these two templates next to their own `toToken` overload. Matching is exact
/// and case-sensitive; a text that names no case gives no value.
template <typename E>
std::optional<E> fromToken(std::string_view token);

/// Every case of an enumeration, in case order.
template <typename E>
std::span<const E> allCases();

namespace tokens {

template <typename E, std::size_t N>
using Table = std::array<std::pair<E, std::string_view>, N>;

template <typename E, std::size_t N>
constexpr std::string_view name(const Table<E, N>& table, E value) noexcept {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <typename E, std::size_t N>
constexpr std::optional<E> find(const Table<E, N>& table, std::string_view text) noexcept {
    for (const auto& [candidate, candidateText] : table) {
        if (candidateText == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
constexpr std::array<E, N> cases(const Table<E, N>& table) noexcept {
    std::array<E, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        result[i] = table[i].first;
    }
    return result;
}

} // namespace tokens
} // namespace ov

/// Declares `toToken`, `fromToken<E>` and `allCases<E>` for an enumeration; the matching
/// definitions come from OV_DEFINE_ENUM_TOKENS in one .cpp file.
#define OV_DECLARE_ENUM_TOKENS(E)                                                                  \
    std::string_view toToken(E value) noexcept;                                                    \
    template <>                                                                                    \
    std::optional<E> fromToken<E>(std::string_view token);                                         \
    template <>                                                                                    \
    std::span<const E> allCases<E>();

/// Defines the three token functions of an enumeration from a constexpr `tokens::Table`.
#define OV_DEFINE_ENUM_TOKENS(E, table)                                                            \
    std::string_view toToken(E value) noexcept { return ::ov::tokens::name(table, value); }        \
    template <>                                                                                    \
    std::optional<E> fromToken<E>(std::string_view token) {                                        \
        return ::ov::tokens::find(table, token);                                                   \
    }                                                                                              \
    template <>                                                                                    \
    std::span<const E> allCases<E>() {                                                             \
        static constexpr auto all = ::ov::tokens::cases(table);                                    \
        return all;                                                                                \
    }
