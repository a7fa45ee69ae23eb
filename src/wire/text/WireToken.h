#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace ov::wire {

/// The token table of an enumeration that travels as text. Specialise it with
/// `static constexpr std::array<std::pair<E, std::string_view>, N> entries` listing every
/// case in declaration order with its token.
template <class E>
struct WireTokenTable;

template <class E>
concept WireToken = std::is_enum_v<E> && requires { WireTokenTable<E>::entries; };

/// Every case, in declaration order.
template <WireToken E>
constexpr auto allCases() {
    constexpr auto& entries = WireTokenTable<E>::entries;
    std::array<E, entries.size()> cases{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cases[i] = entries[i].first;
    }
    return cases;
}

template <WireToken E>
constexpr std::string_view toToken(E value) noexcept {
    for (const auto& [c, token] : WireTokenTable<E>::entries) {
        if (c == value) {
            return token;
        }
    }
    return {};
}

/// The first case whose token equals the text exactly (case-sensitive, no trimming).
template <WireToken E>
constexpr std::optional<E> fromToken(std::string_view text) noexcept {
    for (const auto& [c, token] : WireTokenTable<E>::entries) {
        if (token == text) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace ov::wire
