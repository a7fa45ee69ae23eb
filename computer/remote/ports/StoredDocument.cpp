#include "computer/remote/ports/StoredDocument.h"

#include "core/common/StoredForm.h"

#include <cstdint>
#include <string_view>

namespace ov {

std::optional<nlohmann::json> RecordFormat::parse(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (stored::nestsDeeperThan(text)) {
        return std::nullopt;
    }
    nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    return document;
}

std::optional<std::int64_t> RecordFormat::stamp(std::span<const std::uint8_t> bytes) {
    const auto document = parse(bytes);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    const auto found = document->find("format");
    if (found == document->end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // Beyond the signed range is still a stamp, and newer than any format.
        return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
    }
    return found->get<std::int64_t>();
}

std::optional<std::vector<std::uint8_t>> RecordFormat::write(const nlohmann::json& document) {
    try {
        // The library keeps object members ordered by key, so the compact dump is already sorted.
        const std::string text = document.dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace ov
