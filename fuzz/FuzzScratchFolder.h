#pragma once
// A folder of the run's own below the temporary folder (on /dev/shm where there is one, so that
// the targets that write files do not wear a disk), removed with everything in it when the run
// ends. Folders left without search or write for their owner (an archive may unpack them so) are
// opened up first, so that nothing of the run stays behind.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace ov::fuzzing {

class ScratchFolder {
public:
    /// `name` names the run's folder ("orvane-<name>-XXXXXX"); a folder that cannot be made ends the run.
    explicit ScratchFolder(std::string_view name) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / ("orvane-" + std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(path_, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace ov::fuzzing
