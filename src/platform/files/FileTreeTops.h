#pragma once

#include "ports/files/FileTreeRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {

/// Turns absolute paths reported by file-system events into folders of the shared volumes.
class FileTreeTops {
public:
    struct Prefix {
        std::uint32_t volume = 0;
        std::string prefix;
        friend bool operator==(const Prefix&, const Prefix&) = default;
    };

    /// Each top gives its normalised path and, when it resolves, its real path (duplicates dropped),
    /// in the order of the tops.
    explicit FileTreeTops(const std::vector<std::pair<std::uint32_t, std::filesystem::path>>& tops);

    /// The folder at `path` under the first matching top; none outside every top or when a piece
    /// below the top is not a valid name (or there are more than 64).
    std::optional<FileTreeFolder> folder(std::string_view path) const;

    const std::vector<Prefix>& prefixes() const noexcept { return prefixes_; }

private:
    std::vector<Prefix> prefixes_;
};

} // namespace ov
