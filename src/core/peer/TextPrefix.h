#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// The longest prefix of whole user-perceived characters (grapheme clusters) whose UTF-8 encoding
/// takes at most `utf8Bytes` bytes; the whole text when it fits. Cutting a greeting's texts this way
/// never splits a character, so the peer never receives broken UTF-8 or half an emoji.
/// Invalid UTF-8 in `text` is cut before its first invalid byte.
std::string prefix(std::string_view text, std::size_t utf8Bytes);

} // namespace ov
