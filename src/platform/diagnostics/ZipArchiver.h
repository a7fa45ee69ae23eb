#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// Packs a folder into a zip file whose single top-level entry is the folder itself.
struct ZipArchiver {
    /// Writes next to the destination first and renames over it, so an existing file is replaced
    /// only by a complete archive. Nothing on success, otherwise the reason of the failure.
    static std::optional<std::string> archive(const std::filesystem::path& folder,
                                              const std::filesystem::path& destination);
};

} // namespace ov
