#pragma once

#include <span>
#include <string_view>

namespace ov {

/// One language's string table as shipped inside the program: a JSON object from dotted key to
/// text, or to an object of plural forms by CLDR category ("one", "few", "other", ...).
struct EmbeddedStringTable {
    std::string_view language; ///< language tag, "en", "de", "pt-BR"
    std::string_view json;
};

/// The tables compiled in from src/text/strings, in the order of their file names.
std::span<const EmbeddedStringTable> embeddedStringTables() noexcept;

} // namespace ov
