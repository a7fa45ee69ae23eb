#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Which peer names are accepted, how a long one is shortened for display, and whether two look
/// alike, so that a peer cannot pass itself off as another with letters from other scripts that
/// look like Latin ones, invisible characters or extra blanks. Texts are UTF-8.
struct PeerNameCleaning {
    PeerNameCleaning() = delete;

    /// The most characters (grapheme clusters) a stored name keeps.
    static constexpr std::size_t acceptedCharacters = 64;
    /// The most characters a shown name has.
    static constexpr std::size_t shownCharacters = 32;

    /// The name without control, line-separator and bidirectional-control characters, trimmed of
    /// blanks and tabs and cut to 64 characters; none when nothing is left.
    static std::optional<std::string> accepted(std::string_view name);
    /// At most 32 characters: a longer name is cut at the end of its last word that fits in 31, or
    /// inside a word that would leave less than half of them, and ends with an ellipsis.
    static std::string shown(std::string_view name);
    /// The form two names share when they look alike.
    static std::string lookalikeKey(std::string_view name);
    static bool looksAlike(std::string_view a, std::string_view b) { return lookalikeKey(a) == lookalikeKey(b); }
};

} // namespace ov
