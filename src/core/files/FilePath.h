#pragma once

#include "core/account/DisplayAccountNames.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// A validated path inside a shared root, as its names from the root downwards. Every name passes
/// the `FileItemName` rule, so a path can never climb out of its root or name a separator.
class FilePath {
public:
    static constexpr std::size_t maximumDepth = 64;

    /// The root: no names.
    FilePath() = default;
    /// None when there are more than 64 names or any one fails the name rule (no partial path).
    static std::optional<FilePath> make(const std::vector<std::string>& names);

    const std::vector<FileItemName>& names() const noexcept { return names_; }
    bool isRoot() const noexcept { return names_.empty(); }

    bool operator==(const FilePath&) const = default;

private:
    std::vector<FileItemName> names_;
};

enum class FileRequestOutcome { ok, notFound, moved, changed, exists, conflict, denied, noSpace, tooLarge, invalid, cancelled, failed };
template <>
struct EnumTokens<FileRequestOutcome> {
    static constexpr std::array<std::string_view, 12> tokens{"ok",       "notFound", "moved",   "changed",
                                                             "exists",   "conflict", "denied",  "noSpace",
                                                             "tooLarge", "invalid",  "cancelled", "failed"};
};

enum class FilesAccess { allowed, notShared, awaitingApproval, denied };
template <>
struct EnumTokens<FilesAccess> {
    static constexpr std::array<std::string_view, 4> tokens{"allowed", "notShared", "awaitingApproval", "denied"};
};

enum class DisplayFilesState { notConnected, displayNeedsUpdate, notShared, awaitingApproval, denied, identityChanged, available, turnedOff, failed };
template <>
struct EnumTokens<DisplayFilesState> {
    static constexpr std::array<std::string_view, 9> tokens{"notConnected", "displayNeedsUpdate", "notShared",
                                                            "awaitingApproval", "denied", "identityChanged",
                                                            "available", "turnedOff", "failed"};
};

} // namespace ov

template <>
struct std::hash<ov::FilePath> {
    std::size_t operator()(const ov::FilePath& path) const noexcept {
        std::size_t seed = std::hash<std::size_t>{}(path.names().size());
        for (const auto& name : path.names()) {
            ov::hashCombine(seed, std::hash<std::string>{}(name.rawValue()));
        }
        return seed;
    }
};
