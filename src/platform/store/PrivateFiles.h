#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ov::privateFiles {

/// Makes the folder (and missing parents) with mode 0700. An existing folder of this user's with a
/// wider mode is narrowed to 0700; a folder of another user, or a symbolic link in its place,
/// fails with `EPERM`.
std::error_code ensureFolder(const std::filesystem::path& folder);

/// Replaces the file with the bytes in one step: a temporary 0600 file beside it, written,
/// fsynced and renamed over the file, then the folder fsynced. Readers see the old or the new
/// content, never a mix; on failure the old file stays as it was.
std::error_code replaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

/// Makes the file with the bytes, complete or not at all; `EEXIST` when it already exists.
std::error_code createFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

/// The whole content of a regular file of this user's, opened without following a symbolic link and
/// without waiting on whatever else stands in its place (a FIFO).
/// `ENOENT` when it does not exist, `EISDIR` for a folder, `EPERM` for anything else that is not a
/// regular file of this user's.
struct ReadResult {
    std::vector<std::uint8_t> bytes;
    std::error_code error;
};
ReadResult readFile(const std::filesystem::path& file, std::size_t limit);

/// `readFile` for a file a person may keep elsewhere behind a link (a dotfiles folder's): a
/// symbolic link of this user's in the file's place is read through, and what it leads to must be
/// a regular file of this user's (`EPERM` otherwise, also for a link of another user's); a link
/// that leads nowhere is `ENOENT`. `target` names the file read when a link led to it.
struct LinkedReadResult {
    ReadResult read;
    bool isLink = false;
    std::optional<std::filesystem::path> target;
};
LinkedReadResult readFileThroughOwnLink(const std::filesystem::path& file, std::size_t limit);

/// The whole content of a regular file of root's or this user's, its links followed: a file of a
/// system-wide folder, which an administrator keeps. The same errors as `readFile`.
ReadResult readSystemFile(const std::filesystem::path& file, std::size_t limit);

/// Whether `name` is a temporary file that `replaceFile` or `createFile` makes beside a file of its
/// folder: "." + the file's name + "." + six letters or digits; beside `file` alone when given.
bool isTemporaryName(std::string_view name, std::optional<std::string_view> file = std::nullopt);

/// Removes the temporary files of this user's in `folder` (those of `file` alone when given) that
/// no write is at work on. A write cut short by a crash leaves one behind, holding what was being
/// written; every write holds its temporary under an exclusive lock (`flock`) until it is renamed
/// or removed, so one that is locked belongs to a write still at work, in this process or another,
/// and stays. Symbolic links and folders are left.
void removeTemporaries(const std::filesystem::path& folder, std::optional<std::string_view> file);

/// "<what>: <path>: <reason>" for log lines.
std::string describe(std::string_view what, const std::filesystem::path& path, std::error_code error);

} // namespace ov::privateFiles
