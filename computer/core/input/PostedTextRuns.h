#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Cuts typed text into runs small enough for one posted keyboard event each. Runs never split a
/// character (grapheme cluster) unless that character alone is longer than the limit; then it is
/// split between its scalars. Text is UTF-8; malformed sequences become U+FFFD.
struct PostedTextRuns {
    /// UTF-16 code units per run.
    static constexpr std::size_t defaultLimit = 20;

    static std::vector<std::string> split(std::string_view text, std::size_t limit = defaultLimit);
};

} // namespace ov
