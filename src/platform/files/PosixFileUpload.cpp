/*
 * Takes an upload from an empty part file to a finished item in its target folder. Beginning
 * checks the folder, the name and the space, writes fill the part file at given offsets, and
 * committing gives it its time and its final name. These calls share the part through one locked
 * slot: a write or commit copies from it, while a discard, or the end of a commit, empties it.
 * Once the slot is empty, later writes and commits are refused as cancelled.
 */
#include "platform/files/PosixFileUpload.h"

#include "platform/files/FileTreeErrors.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr std::uint64_t fatLargestFile = 4'294'967'295;
constexpr auto largestOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::string randomSuffix() {
    std::array<std::uint8_t, 8> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        throw FileTreeFailure(FileRequestOutcome::failed);
    }
    std::string text;
    for (const auto byte : bytes) {
        text += fmt::format("{:02x}", byte);
    }
    return text;
}

/// Whether the entry `name` in `folder` is still the file open as `file`.
bool isSameFile(int folder, const std::string& name, int file) {
    try {
        return FileStatus::of(folder, name).inode == FileStatus::ofDescriptor(file).inode;
    } catch (const FileTreeFailure&) {
        // A name that is gone or cannot be read counts as not the same file, so no caller renames
        // or removes it.
        return false;
    }
}

// Following this link reaches the open file itself, which is how linkat can name a file that has
// no name yet; it needs /proc to be mounted.
std::string procPath(int descriptor) { return fmt::format("/proc/self/fd/{}", descriptor); }

} // namespace

std::optional<FileTreeFailure> PosixFileUpload::spaceVerdict(bool isFat, std::uint64_t blockSize,
                                                             std::uint64_t blocksAvailable,
                                                             std::uint64_t size) noexcept {
    if (isFat && size > fatLargestFile) {
        return FileTreeFailure(FileRequestOutcome::tooLarge);
    }
    std::uint64_t available = 0;
    // A product too large for 64 bits counts as the largest number instead of wrapping round to a
    // small one. With 4096-byte blocks and 10 of them free, 40,960 bytes are accepted and 40,961
    // are not; the space is only compared, not reserved.
    if (__builtin_mul_overflow(blockSize, blocksAvailable, &available)) {
        available = std::numeric_limits<std::uint64_t>::max();
    }
    if (available < size) {
        return FileTreeFailure(FileRequestOutcome::noSpace);
    }
    return std::nullopt;
}

PosixFileUpload::PosixFileUpload(Target target, std::uint64_t size, PartFile part)
    : target_(std::move(target)), size_(size), part_(std::optional<PartFile>(std::move(part))) {}

std::shared_ptr<PosixFileUpload> PosixFileUpload::begin(Target target, std::uint64_t size, PartFiles partFiles) {
    auto folder = target.resolver.openFolder(target.folder);
    target.resolver.checkEntry(target.name.rawValue(), folder.raw());

    struct statfs volume {};
    if (::fstatfs(folder.raw(), &volume) != 0) {
        throw fileTreeFailure(errno);
    }
    // f_bavail counts in f_frsize units; f_bsize stands in where that is reported as 0.
    const auto blockSize = static_cast<std::uint64_t>(volume.f_frsize > 0 ? volume.f_frsize : volume.f_bsize);
    if (auto refusal = spaceVerdict(volume.f_type == MSDOS_SUPER_MAGIC, blockSize,
                                    static_cast<std::uint64_t>(volume.f_bavail), size)) {
        throw *refusal;
    }

    PartFile part;
    int anonymous = -1;
    if (partFiles == PartFiles::anonymousWherePossible) {
        anonymous = ::openat(folder.raw(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    } else {
        // No call has failed in this mode, so the error is set by hand to lead into the branch for
        // named files.
        errno = EOPNOTSUPP;
    }
    if (anonymous >= 0) {
        part.file = std::make_shared<OpenDescriptor>(anonymous);
    } else if (errno == EOPNOTSUPP || errno == EISDIR) {
        // No anonymous files here: a hidden, unguessable name in the target folder itself keeps
        // the final rename on the same file system.
        for (int attempt = 0; attempt < 8 && !part.file; ++attempt) {
            auto name = std::string(temporaryPrefix) + randomSuffix();
            // O_EXCL makes a taken name fail with EEXIST, which leads to another try with a new
            // suffix; other errors end the upload at once.
            const int named = openBeneath(folder.raw(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (named >= 0) {
                part.file = std::make_shared<OpenDescriptor>(named);
                part.name = std::move(name);
                part.folder = std::make_shared<OpenDescriptor>(std::move(folder));
            } else if (errno != EEXIST) {
                throw fileTreeFailure(errno);
            }
        }
        if (!part.file) {
            throw FileTreeFailure(FileRequestOutcome::failed);
        }
    } else {
        throw fileTreeFailure(errno);
    }
    return std::shared_ptr<PosixFileUpload>(new PosixFileUpload(std::move(target), size, std::move(part)));
}

void PosixFileUpload::write(std::span<const std::byte> bytes, std::uint64_t offset) {
    auto part = part_.withLock([](std::optional<PartFile>& current) {
        return current ? current->file : std::shared_ptr<OpenDescriptor>();
    });
    if (!part || bytes.data() == nullptr) {
        throw FileTreeFailure(FileRequestOutcome::cancelled);
    }
    // The size is compared before the subtraction, which would otherwise wrap below zero. With an
    // announced size of 100 and 30 bytes, offset 70 passes and 71 is invalid.
    if (offset > largestOffset || bytes.size() > size_ || offset > size_ - bytes.size()) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto count = ::pwrite(part->raw(), bytes.data() + total, bytes.size() - total,
                                    static_cast<off_t>(offset + total));
        // A write that moves no bytes is treated as an input/output error, since trying it again
        // could keep the loop running without end.
        if (count <= 0) {
            throw fileTreeFailure(count == 0 ? EIO : errno);
        }
        total += static_cast<std::size_t>(count);
    }
}

FileTreeItem PosixFileUpload::commit() {
    auto part = part_.withLock([](std::optional<PartFile>& current) { return current; });
    if (!part) {
        throw FileTreeFailure(FileRequestOutcome::cancelled);
    }
    // Runs on success and on an exception alike, so a failed commit cannot be tried again. After
    // success a named part no longer has its hidden name, and the cleanup finds nothing to remove.
    struct Finish {
        PosixFileUpload& upload;
        ~Finish() {
            auto taken = upload.part_.withLock([](std::optional<PartFile>& current) {
                auto result = std::move(current);
                // Moving out of an optional leaves it holding an emptied value, so it is reset for
                // later calls to see no part.
                current.reset();
                return result;
            });
            if (taken) {
                removePart(*taken);
            }
        }
    } finish{*this};
    return moveIntoPlace(*part);
}

FileTreeItem PosixFileUpload::moveIntoPlace(const PartFile& part) {
    const int file = part.file->raw();
    if (::fsync(file) != 0) {
        throw fileTreeFailure(errno);
    }
    // Seconds rounded down, so that a time before 1970 keeps a remainder in 0...999,999,999 as the
    // kernel wants it (truncating division would leave it negative and the time refused).
    constexpr std::int64_t second = 1'000'000'000;
    // For -1 nanosecond the division gives 0 and the remainder is negative, so the seconds become
    // -1 and the nanoseconds 999,999,999.
    const std::int64_t seconds = target_.modified / second - (target_.modified % second < 0 ? 1 : 0);
    const std::array<struct timespec, 2> times{
        timespec{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
        timespec{.tv_sec = static_cast<time_t>(seconds),
                 .tv_nsec = static_cast<long>(target_.modified - seconds * second)}};
    if (::futimens(file, times.data()) != 0) {
        throw fileTreeFailure(errno);
    }

    const auto folder = target_.resolver.openFolder(target_.folder);
    const auto& name = target_.name.rawValue();
    if (target_.replacing) {
        try {
            const auto existing = FileStatus::of(folder.raw(), name);
            if (existing.inode != target_.replacing->item ||
                FileTreeResolver::version(existing) != target_.replacing->version) {
                // This exception is caught just below, where a missing or unreadable item turns
                // into the same conflict.
                throw FileTreeFailure(FileRequestOutcome::conflict);
            }
        } catch (const FileTreeFailure&) {
            throw FileTreeFailure(FileRequestOutcome::conflict);
        }
    }

    if (part.name) {
        if (!isSameFile(part.folder->raw(), *part.name, file)) {
            throw FileTreeFailure(FileRequestOutcome::conflict);
        }
        // Without a replacement the kernel refuses a taken name, so an item that appeared since
        // the upload began is not overwritten.
        const unsigned flags = target_.replacing ? 0 : RENAME_NOREPLACE;
        if (::renameat2(part.folder->raw(), part.name->c_str(), folder.raw(), name.c_str(), flags) != 0) {
            throw fileTreeFailure(errno);
        }
    } else if (!target_.replacing) {
        // Linking never replaces: a taken name fails with EEXIST.
        if (::linkat(AT_FDCWD, procPath(file).c_str(), folder.raw(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            throw fileTreeFailure(errno);
        }
    } else {
        // Link under a fresh hidden name first, then replace the item in one rename.
        std::string staging;
        for (int attempt = 0; attempt < 8 && staging.empty(); ++attempt) {
            auto candidate = std::string(temporaryPrefix) + randomSuffix();
            if (::linkat(AT_FDCWD, procPath(file).c_str(), folder.raw(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                staging = std::move(candidate);
            } else if (errno != EEXIST) {
                throw fileTreeFailure(errno);
            }
        }
        if (staging.empty()) {
            throw FileTreeFailure(FileRequestOutcome::failed);
        }
        // The rename switches the name in one step, so it leads to the old item or the new one and
        // is at no moment missing.
        if (::renameat(folder.raw(), staging.c_str(), folder.raw(), name.c_str()) != 0) {
            // Kept before the unlink, which may change errno.
            const int error = errno;
            ::unlinkat(folder.raw(), staging.c_str(), 0);
            throw fileTreeFailure(error);
        }
    }

    const auto status = FileTreeResolver::status(target_.name, folder.raw());
    auto item = FileTreeResolver::item(name, status, folder.raw());
    if (!item) {
        throw FileTreeFailure(FileRequestOutcome::notFound);
    }
    return std::move(*item);
}

void PosixFileUpload::discard() {
    // Only the caller that takes the part removes it; a second discard, or one after a commit,
    // finds the slot empty and does nothing.
    auto taken = part_.withLock([](std::optional<PartFile>& current) {
        auto result = std::move(current);
        current.reset();
        return result;
    });
    if (taken) {
        removePart(*taken);
    }
}

void PosixFileUpload::removePart(const PartFile& part) noexcept {
    // An anonymous part file vanishes with its last descriptor; a named one is removed only while
    // the name still holds this upload's own file.
    if (part.name && isSameFile(part.folder->raw(), *part.name, part.file->raw())) {
        ::unlinkat(part.folder->raw(), part.name->c_str(), 0);
    }
}

} // namespace ov
