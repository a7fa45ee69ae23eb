#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// The one template filler of the catalogue. It knows only "%@" (the next text argument), "%n$@"
/// (text argument n, counted from 1, for languages that need another order), "%%", and integer
/// conversions ("%d", "%i", "%ld", "%lld", "%li", "%lli", plain or positional) that take the one
/// integer of a counted text, already written out for the locale. Anything else, or a conversion
/// that names an argument not passed, makes the template unusable and the result absent: a bad
/// translation can never read past its arguments. Arguments the template does not use are fine.
namespace TextTemplate {

/// Fills `texts` into the text conversions; `integer` (a counted text's number) into the integer
/// conversions, which are refused when it is absent.
std::optional<std::string> fill(std::string_view templateText, std::span<const std::string> texts,
                                const std::optional<std::string>& integer = std::nullopt);

} // namespace TextTemplate

} // namespace ov
