#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ov::updates {

/// Unpacks a verified update archive (any format and compression libarchive reads) into an empty
/// folder, refusing the whole archive at the first entry that could write outside it: an absolute
/// path, a ".." component, a symbolic link whose target is absolute, climbs out of the folder or
/// climbs after a step down (which may pass through another link), a hard link to such a path or
/// to a symbolic link (which would be the same link in another folder, leading elsewhere), or
/// an entry that is neither a file, a folder nor a link. libarchive writes with its secure flags on
/// as well (no "..", nothing written through a symbolic link), never restores owners, write for the
/// group or others, set-user, set-group or sticky bits. Bounded: at most `maxEntries` entries and
/// `maxBytes` bytes unpacked.
struct ArchiveUnpacker {
    std::uint64_t maxEntries = 100'000;
    std::uint64_t maxBytes = std::uint64_t{4} << 30;

    /// Nothing on success, else why the archive was refused; what was written stays for the caller
    /// to remove.
    std::optional<std::string> unpack(const std::filesystem::path& archive, const std::filesystem::path& into) const;

    /// Why an entry's path is refused, or nothing when it stays inside the folder.
    static std::optional<std::string> pathRefusal(std::string_view path);
    /// Why a symbolic link at `path` pointing at `target` is refused, or nothing.
    static std::optional<std::string> linkRefusal(std::string_view path, std::string_view target);
};

} // namespace ov::updates
