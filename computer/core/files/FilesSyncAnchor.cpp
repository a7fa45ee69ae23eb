#include "computer/core/files/FilesSyncAnchor.h"

#include "computer/core/files/FileItemIdentifier.h"

#include <array>
#include <limits>
#include <string_view>

namespace ov {

std::vector<std::uint8_t> FilesSyncAnchor::data() const {
    const std::string text = std::to_string(epoch) + ":" + std::to_string(counter);
    return {text.begin(), text.end()};
}

std::optional<FilesSyncAnchor> FilesSyncAnchor::parse(std::span<const std::uint8_t> bytes) noexcept {
    // Only ASCII digits and colons can make a valid anchor, so any other byte (including every
    // byte of a multi-byte or malformed UTF-8 sequence) fails the number parse below.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::array<std::string_view, 2> pieces;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            if (count == pieces.size()) {
                return std::nullopt;
            }
            pieces[count++] = text.substr(start, end - start);
        }
        start = end + 1;
    }
    if (count != 2) {
        return std::nullopt;
    }
    const auto epoch = parseFileNumber(pieces[0], std::numeric_limits<std::uint32_t>::max());
    const auto counter = parseFileNumber(pieces[1], std::numeric_limits<std::uint64_t>::max());
    if (!epoch || !counter) {
        return std::nullopt;
    }
    return FilesSyncAnchor{static_cast<std::uint32_t>(*epoch), *counter};
}

} // namespace ov
