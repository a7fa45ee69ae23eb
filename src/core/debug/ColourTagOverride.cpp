/*
 * Converts colour tag overrides to and from their token text, using the enumerator's value as the
 * index into one table.
 */
#include "core/debug/ColourTagOverride.h"

namespace ov {

namespace {

constexpr std::array<std::string_view, 7> tokens{
    "automatic", "untagged", "bt709", "sRGB", "displayP3", "displayP3WithBT709Transfer", "bt601Matrix",
};

// `bt601Matrix` is 6, so the table needs 7 entries; this checks the count, not the order.
static_assert(static_cast<std::size_t>(ColourTagOverride::bt601Matrix) + 1 == tokens.size());

} // namespace

std::string_view toToken(ColourTagOverride value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    // A value outside the enumerators gives an empty view.
    return index < tokens.size() ? tokens[index] : std::string_view{};
}

std::optional<ColourTagOverride> colourTagOverrideFromToken(std::string_view token) noexcept {
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (tokens[index] == token) {
            return static_cast<ColourTagOverride>(index);
        }
    }
    return std::nullopt;
}

} // namespace ov
