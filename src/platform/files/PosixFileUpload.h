#pragma once

#include "core/concurrency/LockedValue.h"
#include "platform/files/FileTreeResolver.h"
#include "ports/files/FileTreeAccess.h"

#include <memory>
#include <optional>
#include <string>

namespace ov {

/// Receives one uploaded file. The bytes go to an anonymous file (`O_TMPFILE`) on the target
/// folder's file system, so a computer never sees a half-written file and an abandoned upload
/// leaves nothing behind; `commit()` syncs it, sets the computer's modification time, checks the
/// target is still as the computer saw it and links it in under its name in one step. Where the
/// file system has no anonymous files, a hidden named temporary in the target folder takes its
/// place and is removed on commit, failure or discard. Nothing is ever written beyond the
/// announced size. Throws `FileTreeFailure` only.
class PosixFileUpload final : public FileTreeUpload {
public:
    struct Target {
        FileTreeResolver resolver;
        FileTreeLocation folder;
        FileItemName name;
        /// Nanoseconds since 1970.
        std::int64_t modified = 0;
        std::optional<FileTreeReplacement> replacing;
    };

    /// Where the part file lives: anonymous where the file system allows, or always a hidden named
    /// file in the target folder (the fallback, which tests also drive directly).
    enum class PartFiles { anonymousWherePossible, named };

    /// Opens the target folder (with the walk's checks), refuses names in other applications'
    /// data, a size a FAT volume cannot hold (`tooLarge`) or more than the free space (`noSpace`),
    /// and creates the empty part file. A failure leaves nothing behind.
    static std::shared_ptr<PosixFileUpload> begin(Target target, std::uint64_t size,
                                                  PartFiles partFiles = PartFiles::anonymousWherePossible);

    /// Offsets of 2^63 or more, and bytes reaching past the announced size, are `invalid`.
    void write(std::span<const std::byte> bytes, std::uint64_t offset) override;
    FileTreeItem commit() override;
    void discard() override;

    /// The prefix of the hidden named part files used where anonymous files are not available.
    static constexpr std::string_view temporaryPrefix = ".orvane-upload-";

    /// Whether a volume takes a file of `size` bytes: the FAT size limit, then the free space
    /// (`blockSize` × `blocksAvailable`, saturated). Exposed for tests, FAT volumes being rare in them.
    static std::optional<FileTreeFailure> spaceVerdict(bool isFat, std::uint64_t blockSize,
                                                       std::uint64_t blocksAvailable, std::uint64_t size) noexcept;

private:
    /// Its descriptors are shared: a write or a commit works on its own copy while a discard from
    /// another thread may take the part.
    struct PartFile {
        std::shared_ptr<OpenDescriptor> file;
        /// The folder the part file lives in, for a named part file.
        std::shared_ptr<OpenDescriptor> folder;
        /// Absent for an anonymous part file.
        std::optional<std::string> name;
    };

    PosixFileUpload(Target target, std::uint64_t size, PartFile part);

    static void removePart(const PartFile& part) noexcept;
    FileTreeItem moveIntoPlace(const PartFile& part);

    Target target_;
    std::uint64_t size_;
    LockedValue<std::optional<PartFile>> part_;
};

} // namespace ov
