#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// Packs a folder into a zip file whose single top-level entry is the folder itself.
struct ZipArchiver {
    struct Failure {
        std::string reason;  ///< the library's or the system's words
        int systemError = 0; ///< the `errno` behind it, 0 when none is known
    };
    /// Writes next to the destination first and renames over it, so an existing file is replaced
    /// only by a complete archive. Nothing on success, otherwise the failure.
    static std::optional<Failure> archive(const std::filesystem::path& folder, const std::filesystem::path& destination);
};

} // namespace ov
