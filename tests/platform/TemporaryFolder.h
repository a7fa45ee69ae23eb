#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace ov::testing {

/// Makes a fresh folder from a `mkdtemp` pattern (ending in XXXXXX) and returns its path; throws,
/// saying why, when it cannot (a full disk, say), rather than handing back no path.
inline std::filesystem::path makeUniqueFolder(std::string pattern) {
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a folder like " + pattern);
    }
    return pattern;
}

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
        : path_(makeUniqueFolder((std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string())) {}
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace ov::testing
