/*
 * Hashes a version's raw bytes through a string view, without copying, so equal versions hash
 * alike.
 */
#include "ports/files/FileTreeRecords.h"

#include <string_view>

namespace ov::detail {

std::size_t hashFileTreeVersion(const FileTreeVersion& version) noexcept {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
}

} // namespace ov::detail
