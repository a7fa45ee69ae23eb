#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::sysfs {

/// The most bytes an attribute is read to; sysfs gives at most a page.
inline constexpr std::size_t attributeLimit = 4096;
/// The most entries a folder is listed to: far more devices than any machine has.
inline constexpr std::size_t folderLimit = 1024;

/// The text of one attribute file without its trailing white space; none when the file is missing,
/// unreadable (a driver may refuse the read), longer than `attributeLimit` or holds a NUL byte.
std::optional<std::string> text(const std::filesystem::path& file);

/// A decimal number with an optional sign; none for anything else, or one out of range.
std::optional<std::int64_t> decimal(std::string_view text) noexcept;
/// A hexadecimal number with or without "0x"; none for anything else, or one out of range.
std::optional<std::uint64_t> hexadecimal(std::string_view text) noexcept;

/// The names in a folder, sorted, at most `folderLimit`; empty when it cannot be listed.
std::vector<std::string> names(const std::filesystem::path& folder);

/// The file name of the link's target; none when the link or its target is missing.
std::optional<std::string> linkTarget(const std::filesystem::path& link);

/// The value of one "KEY=value" line of a uevent file; none when the key is not there.
std::optional<std::string> ueventValue(const std::filesystem::path& device, std::string_view key);

} // namespace ov::sysfs
