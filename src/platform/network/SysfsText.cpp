/*
 * Reads small text attributes, folder listings and link targets from sysfs, and parses the numbers
 * found in them. Failures come back as none, or as an empty or shortened list from names.
 * ueventValue builds on text and relies on its trimming; the other functions stand alone.
 */
#include "platform/network/SysfsText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ov::sysfs {

std::optional<std::string> text(const std::filesystem::path& file) {
    // O_NOFOLLOW refuses a symbolic link as the last path component only; links in the parent
    // folders are still followed. O_NONBLOCK keeps the open from waiting, for instance on a pipe
    // without a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    std::array<char, 1024> chunk{};
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk.data(), static_cast<std::size_t>(got));
        // Content over the limit is a failure, not a cut. The check follows each chunk, so at most
        // 1024 bytes too many are held.
        if (content.size() > attributeLimit) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed || content.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const auto end = content.find_last_not_of(" \t\r\n");
    // A blank attribute becomes an empty string, which is different from none.
    content.erase(end == std::string::npos ? 0 : end + 1);
    return content;
}

std::optional<std::int64_t> decimal(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes no plus sign, so it is removed above; without this check "+-5" would
        // then parse as -5.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be used up: "12a" gives none, as does a value that overflows.
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> hexadecimal(std::string_view text) noexcept {
    // from_chars does not take the prefix in base 16. "0x1f" becomes "1f" and gives 31, while "0x"
    // alone leaves nothing and gives none.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // An error midway ends the listing and keeps the names found so far. The limit applies in
    // directory order, before the sort.
    for (const std::filesystem::directory_iterator end; !error && entries != end && found.size() < folderLimit;
         entries.increment(error)) {
        found.push_back(entries->path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> linkTarget(const std::filesystem::path& link) {
    std::error_code error;
    // canonical resolves every link on the way and fails if the target does not exist.
    auto target = std::filesystem::canonical(link, error);
    if (error) {
        return std::nullopt;
    }
    return target.filename().string();
}

std::optional<std::string> ueventValue(const std::filesystem::path& device, std::string_view key) {
    const auto content = text(device / "uevent");
    if (!content) {
        return std::nullopt;
    }
    std::string_view rest(*content);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        // The equals sign must follow the key directly, so "DRIVER" does not match "DRIVERS=x".
        // The size test comes first to keep the index in range.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
        // The last line has no newline because text trims it, so it is checked above before the
        // loop ends here.
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace ov::sysfs
