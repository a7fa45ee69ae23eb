#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace ov::tokens {

/// The case-to-token table of a raw-value enumeration: its tokens double as stored form and as log
/// and analytics words. Reading is an exact, case-sensitive match; any other text gives no case.
template <typename Enum, std::size_t Count>
struct TokenTable {
    std::array<std::pair<Enum, std::string_view>, Count> entries;

    constexpr std::string_view token(Enum value) const noexcept {
        for (const auto& [candidate, text] : entries) {
            if (candidate == value) {
                return text;
            }
        }
        return {};
    }

    constexpr std::optional<Enum> find(std::string_view text) const noexcept {
        for (const auto& [candidate, candidateText] : entries) {
            if (candidateText == text) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    /// Every case in the table's order.
    constexpr std::array<Enum, Count> all() const noexcept {
        std::array<Enum, Count> result{};
        for (std::size_t index = 0; index < Count; ++index) {
            result[index] = entries[index].first;
        }
        return result;
    }
};

template <typename Enum, typename... Pairs>
constexpr auto makeTable(Pairs... pairs) {
    return TokenTable<Enum, sizeof...(Pairs)>{{std::pair<Enum, std::string_view>(pairs)...}};
}

} // namespace ov::tokens
