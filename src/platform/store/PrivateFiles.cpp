#include "platform/store/PrivateFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <utility>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::privateFiles {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

std::error_code ensureOne(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return {};
    }
    if (errno != EEXIST) {
        return lastError();
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return lastError();
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return {EPERM, std::generic_category()};
    }
    return {};
}

} // namespace

std::error_code ensureFolder(const std::filesystem::path& folder) {
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        struct stat status {};
        if (::stat(parent.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return lastError();
            }
            if (auto error = ensureFolder(parent)) {
                return error;
            }
        }
    }
    if (auto error = ensureOne(folder)) {
        return error;
    }
    // Anything this process keeps here is private: narrow a folder someone widened.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return lastError();
    }
    if ((status.st_mode & 0077) != 0 && ::chmod(folder.c_str(), status.st_mode & 0700) != 0) {
        return lastError();
    }
    return {};
}

namespace {

void syncFolder(const std::filesystem::path& folder) {
    Descriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) {
        ::fsync(directory.get());
    }
}

/// A temporary file beside its target, held under an exclusive lock from the moment it is known to
/// be ours until it is renamed or removed: `removeTemporaries` takes only temporaries whose lock
/// it can get, so a write at work in any process is never taken for one a crash abandoned.
struct LockedTemporary {
    std::string path;
    Descriptor descriptor{-1};
};

/// Makes the locked temporary. Between `mkostemp` and `flock` a cleaner may have removed the new
/// name (it was not locked yet); the name is checked to be still ours under the lock, and made
/// afresh when it is not.
std::error_code makeTemporary(const std::filesystem::path& file, LockedTemporary& temporary) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string path = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
        Descriptor fd(::mkostemp(path.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            return lastError();
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                const auto error = lastError();
                ::unlink(path.c_str());
                return error;
            }
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd.get(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            temporary.path = std::move(path);
            temporary.descriptor.reset(fd.release());
            return {};
        }
    }
    return {EAGAIN, std::generic_category()};
}

// A complete 0600 temporary file beside `file`, on disk and still locked.
std::error_code writeTemporary(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                               LockedTemporary& temporary) {
    if (auto error = makeTemporary(file, temporary)) {
        return error;
    }
    const int fd = temporary.descriptor.get();
    auto fail = [&](std::error_code error) {
        ::unlink(temporary.path.c_str());
        return error;
    };
    if (::fchmod(fd, 0600) != 0) {
        return fail(lastError());
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(lastError());
        }
        written += static_cast<std::size_t>(result);
    }
    if (::fsync(fd) != 0) {
        return fail(lastError());
    }
    return {};
}

} // namespace

std::error_code replaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    LockedTemporary temporary;
    if (auto error = writeTemporary(file, bytes, temporary)) {
        return error;
    }
    if (::rename(temporary.path.c_str(), file.c_str()) != 0) {
        const auto error = lastError();
        ::unlink(temporary.path.c_str());
        return error;
    }
    // The rename itself survives a crash only once the folder is on disk.
    syncFolder(file.parent_path());
    return {};
}

std::error_code createFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    LockedTemporary temporary;
    if (auto error = writeTemporary(file, bytes, temporary)) {
        return error;
    }
    // A hard link never replaces an existing name: the file appears whole, or not at all.
    const int linked = ::link(temporary.path.c_str(), file.c_str());
    const auto error = linked == 0 ? std::error_code() : lastError();
    ::unlink(temporary.path.c_str());
    if (!error) {
        syncFolder(file.parent_path());
    }
    return error;
}

namespace {

/// Reads the opened file whole when it is a regular file whose owner `owns` accepts.
template <class Owns>
ReadResult readOpened(const Descriptor& fd, std::size_t limit, Owns owns) {
    ReadResult result;
    if (fd.get() < 0) {
        result.error = lastError();
        return result;
    }
    // The type and owner are those of what was opened, not of what the name says now.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        result.error = lastError();
        return result;
    }
    if (S_ISDIR(status.st_mode)) {
        result.error = {EISDIR, std::generic_category()};
        return result;
    }
    if (!S_ISREG(status.st_mode) || !owns(status.st_uid)) {
        result.error = {EPERM, std::generic_category()};
        return result;
    }
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        result.error = {EFBIG, std::generic_category()};
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
        const auto got = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = lastError();
            result.bytes.clear();
            return result;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    result.bytes.resize(done);
    return result;
}

bool isThisUser(uid_t owner) { return owner == ::geteuid(); }

} // namespace

ReadResult readFile(const std::filesystem::path& file, std::size_t limit) {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return readOpened(fd, limit, isThisUser);
}

LinkedReadResult readFileThroughOwnLink(const std::filesystem::path& file, std::size_t limit) {
    LinkedReadResult result;
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0) {
        result.read.error = lastError();
        return result;
    }
    if (!S_ISLNK(named.st_mode)) {
        result.read = readFile(file, limit);
        return result;
    }
    result.isLink = true;
    if (!isThisUser(named.st_uid)) {
        result.read.error = {EPERM, std::generic_category()};
        return result;
    }
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    result.read = readOpened(fd, limit, isThisUser);
    if (result.read.error) {
        return result;
    }
    // The file's own name, for a write that keeps the link: only while that name still is the file
    // that was read.
    std::error_code error;
    auto target = std::filesystem::canonical(file, error);
    struct stat opened {};
    struct stat there {};
    if (!error && ::fstat(fd.get(), &opened) == 0 && ::lstat(target.c_str(), &there) == 0 &&
        opened.st_dev == there.st_dev && opened.st_ino == there.st_ino) {
        result.target = std::move(target);
    }
    return result;
}

ReadResult readSystemFile(const std::filesystem::path& file, std::size_t limit) {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return readOpened(fd, limit, [](uid_t owner) { return owner == 0 || isThisUser(owner); });
}

bool isTemporaryName(std::string_view name, std::optional<std::string_view> file) {
    constexpr std::size_t suffix = 7;  // "." and the six characters mkstemp fills in
    if (name.size() < 2 + suffix || name.front() != '.' || name[name.size() - suffix] != '.') {
        return false;
    }
    for (const char c : name.substr(name.size() - suffix + 1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return !file || name.substr(1, name.size() - 1 - suffix) == *file;
}

void removeTemporaries(const std::filesystem::path& folder, std::optional<std::string_view> file) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        if (!isTemporaryName(name, file)) {
            continue;
        }
        Descriptor fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::geteuid()) {
            continue;
        }
        // A writer holds its temporary locked until it is renamed or removed: a lock taken here
        // means nobody writes it any more.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Removed only when the name still is the file locked (a writer that finished in the
        // meantime renamed it away).
        struct stat named {};
        if (::lstat(entry.path().c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlink(entry.path().c_str());
        }
    }
}

std::string describe(std::string_view what, const std::filesystem::path& path, std::error_code error) {
    return fmt::format("{}: {}: {}", what, path.string(), error.message());
}

} // namespace ov::privateFiles
