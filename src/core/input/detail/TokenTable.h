#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace ov::inputdetail {

/// The case-to-token table of a raw-value enumeration, in declaration order. Decoding is exact
/// (case-sensitive): text that names no case yields no value.
template <typename E, std::size_t N>
struct TokenTable {
    std::array<std::pair<E, std::string_view>, N> entries;

    constexpr std::string_view token(E value) const noexcept {
        for (const auto& [e, text] : entries) {
            if (e == value) {
                return text;
            }
        }
        return {};
    }
    constexpr std::optional<E> value(std::string_view text) const noexcept {
        for (const auto& [e, t] : entries) {
            if (t == text) {
                return e;
            }
        }
        return std::nullopt;
    }
    constexpr std::array<E, N> cases() const noexcept {
        std::array<E, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            out[i] = entries[i].first;
        }
        return out;
    }
};

} // namespace ov::inputdetail
