#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ov {

/// One language's string table as shipped inside the program: a JSON object from dotted key to
/// text, or to an object of plural forms by CLDR category ("one", "few", "other", ...). The text
/// is held in parts, each cut at a line's end and short enough for any compiler's string literals.
struct EmbeddedStringTable {
    std::string_view language; ///< language tag, "en", "de", "pt-BR"
    std::span<const std::string_view> parts;

    /// The whole JSON text, its parts joined.
    std::string json() const {
        std::string text;
        for (const auto part : parts) {
            text += part;
        }
        return text;
    }
};

/// The tables compiled in from src/text/strings, in the order of their file names.
std::span<const EmbeddedStringTable> embeddedStringTables() noexcept;

} // namespace ov
