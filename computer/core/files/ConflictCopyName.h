#pragma once

#include <string>
#include <string_view>

namespace ov {

/// The name a conflicting version of a display's shared file takes: the stem, the computer's name
/// in parentheses, from the second try on a number, then the extension, as in
/// "Report (Studio Mac) 3.pdf". The result is always one safe path component of at most 255
/// bytes: slashes, NUL and control characters from either name become "_", and the computer's
/// name and the stem are shortened by whole characters until it fits.
struct ConflictCopyName {
    static constexpr std::size_t maximumBytes = 255;
    static constexpr char replacement = '_';

    static std::string name(std::string_view file, std::string_view computer, int attempt);
};

} // namespace ov
