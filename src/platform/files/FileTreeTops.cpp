/*
 * Maps an absolute path to a volume and the names below its top. The constructor stores each top
 * as written and, if it resolves, with links followed; `folder` then compares text only and never
 * touches the disk.
 */
#include "platform/files/FileTreeTops.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ov {
namespace {

// "/srv/./data/" becomes "/srv/data"; the size test keeps "/" from becoming empty.
std::string standardized(const std::filesystem::path& top) {
    auto text = top.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    return text;
}

// `realpath` allocates the result with malloc, hence the `free` deleter. It fails for a top that
// does not exist, which then keeps only its written form.
std::optional<std::string> realPath(const std::filesystem::path& top) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(top.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

} // namespace

FileTreeTops::FileTreeTops(const std::vector<std::pair<std::uint32_t, std::filesystem::path>>& tops) {
    const auto add = [this](std::uint32_t volume, std::string prefix) {
        Prefix entry{volume, std::move(prefix)};
        // A top reached without links has the same text twice and is stored once.
        if (std::find(prefixes_.begin(), prefixes_.end(), entry) == prefixes_.end()) {
            prefixes_.push_back(std::move(entry));
        }
    };
    for (const auto& [volume, top] : tops) {
        add(volume, standardized(top));
        if (auto resolved = realPath(top)) {
            add(volume, std::move(*resolved));
        }
    }
}

std::optional<FileTreeFolder> FileTreeTops::folder(std::string_view path) const {
    if (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    // The first match wins, so the order of the tops decides when one lies inside another.
    const auto match = std::find_if(prefixes_.begin(), prefixes_.end(), [path](const Prefix& entry) {
        if (!path.starts_with(entry.prefix)) {
            return false;
        }
        // The root "/" is followed by its names directly.
        return path.size() == entry.prefix.size() || entry.prefix.ends_with('/') || path[entry.prefix.size()] == '/';
    });
    if (match == prefixes_.end()) {
        return std::nullopt;
    }
    std::vector<std::string> pieces;
    std::string_view rest = path.substr(match->prefix.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        // Skips the empty pieces from leading or doubled slashes: "/a//b" gives "a" and "b".
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        // Without this stop `npos + 1` would wrap to 0 and the loop would never end.
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    auto filePath = FilePath::make(pieces);
    if (!filePath) {
        return std::nullopt;
    }
    return FileTreeFolder{match->volume, std::move(*filePath)};
}

} // namespace ov
