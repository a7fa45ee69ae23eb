#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// The format stamp of the computer role's stored JSON documents (the remote record and report,
/// the machine record). A reader checks the stamp first and refuses a document of a newer format,
/// so an older program never misreads what a newer one wrote.
struct RecordFormat {
    /// The integer "format" member of the top-level object; every other member is ignored. None
    /// when the bytes are not a JSON object, "format" is missing or is not an integer, or the text
    /// nests deeper than the stored forms' limit.
    static std::optional<std::int64_t> stamp(std::span<const std::uint8_t> bytes);

    /// The parsed document, or none when the bytes are not JSON or nest too deeply.
    static std::optional<nlohmann::json> parse(std::span<const std::uint8_t> bytes);
    /// Compact JSON with the keys of every object in ascending order; none when a text is not
    /// valid UTF-8.
    static std::optional<std::vector<std::uint8_t>> write(const nlohmann::json& document);
};

} // namespace ov
