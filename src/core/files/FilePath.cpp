/*
 * Builds a path from plain texts, all or nothing: the depth is tested before any name, and the
 * first refused name ends the work. An empty list gives the root.
 */
#include "core/files/FilePath.h"

namespace ov {

std::optional<FilePath> FilePath::make(const std::vector<std::string>& names) {
    if (names.size() > maximumDepth) {
        return std::nullopt;
    }
    FilePath path;
    path.names_.reserve(names.size());
    for (const auto& text : names) {
        auto name = FileItemName::make(text);
        if (!name) {
            return std::nullopt;
        }
        path.names_.push_back(std::move(*name));
    }
    return path;
}

} // namespace ov
