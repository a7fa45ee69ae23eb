#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ov::wire {

/// The primitive writers of the compact JSON every body is written in.
struct TextEncoding {
    static constexpr std::string_view hexDigits = "0123456789abcdef";

    /// Plain decimal: a "-" for negatives, no leading zeros, never a "+", fraction or exponent.
    template <std::integral T>
    static void appendInteger(T value, std::vector<std::uint8_t>& out) {
        using U = std::make_unsigned_t<T>;
        U magnitude = static_cast<U>(value);
        if constexpr (std::is_signed_v<T>) {
            if (value < 0) {
                out.push_back('-');
                // Unsigned negation writes the most negative value of a width exactly.
                magnitude = static_cast<U>(U{0} - magnitude);
            }
        }
        appendMagnitude(static_cast<std::uint64_t>(magnitude), out);
    }

    /// A JSON string literal, quotes included: quote, backslash, tab, line feed and carriage
    /// return get short escapes, other control bytes "\u00XX"; everything else (including "/",
    /// 0x7F and non-ASCII) is written as it is.
    static void appendString(std::string_view text, std::vector<std::uint8_t>& out);

private:
    static void appendMagnitude(std::uint64_t magnitude, std::vector<std::uint8_t>& out);
};

}  // namespace ov::wire
