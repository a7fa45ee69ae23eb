/*
 * Carries out the file operations as system calls on open folder descriptors and plain names. The
 * resolver turns a location into an open folder, or into an open parent and a name, and the name
 * is checked there before it is opened, made, moved or trashed, through that same descriptor.
 * Uploads are handed whole to PosixFileUpload. A folder just made or an item just renamed is
 * looked up anew, so the answer is what then stands on disk.
 */
#include "platform/files/PosixRoot.h"

#include "platform/files/FileTreeErrors.h"
#include "platform/files/PosixFileReader.h"
#include "platform/files/PosixFileUpload.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

// For an item asked for by name, a status the resolver makes no item of counts as not found; list
// drops such an entry instead.
FileTreeItem itemOrNotFound(const FileItemName& name, const FileStatus& status, int folder) {
    auto item = FileTreeResolver::item(name.rawValue(), status, folder);
    if (!item) {
        throw FileTreeFailure(FileRequestOutcome::notFound);
    }
    return std::move(*item);
}

} // namespace

PosixRoot::PosixRoot(std::filesystem::path top, std::optional<OtherAppsData> otherAppsData,
                     PosixFileUpload::PartFiles partFiles)
    : resolver_(std::move(top), std::move(otherAppsData)), partFiles_(partFiles) {}

std::vector<FileTreeItem> PosixRoot::list(const FileTreeLocation& folder) const {
    const auto descriptor = resolver_.openFolder(folder);
    // closedir closes the descriptor its stream was given, so the stream gets a copy and the
    // folder's own stays open for the lookups by name below. The two share one read position,
    // which those lookups do not use.
    const int copy = ::dup(descriptor.raw());
    if (copy < 0) {
        throw fileTreeFailure(errno);
    }
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        // close may overwrite errno, so the reason is kept first. A failed fdopendir has not taken
        // over the copy, which is why it is closed here.
        const int error = errno;
        ::close(copy);
        throw fileTreeFailure(error);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closing(stream, &::closedir);

    std::vector<FileTreeItem> items;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name, ::strnlen(entry->d_name, sizeof entry->d_name));
        if (name == "." || name == "..") {
            continue;
        }
        // Entries that cannot be examined, or are neither files nor folders, are left out silently.
        try {
            const auto status = FileStatus::of(descriptor.raw(), name);
            if (auto item = FileTreeResolver::item(name, status, descriptor.raw())) {
                items.push_back(std::move(*item));
            }
        } catch (const FileTreeFailure&) {
        }
    }
    // readdir promises no order; sorting by name makes the listing independent of how the disk
    // keeps the folder.
    std::stable_sort(items.begin(), items.end(),
                     [](const FileTreeItem& a, const FileTreeItem& b) { return a.name < b.name; });
    return items;
}

FileTreeItem PosixRoot::stat(const FileTreeLocation& location) const {
    const auto parent = resolver_.openParent(location);
    // No parent means the location is the top folder itself, which has no name in an open folder
    // to look up. Operations that need such a name refuse it as invalid.
    if (!parent) {
        return resolver_.topItem();
    }
    const auto status = FileTreeResolver::status(parent->name, parent->folder.raw());
    return itemOrNotFound(parent->name, status, parent->folder.raw());
}

std::shared_ptr<FileTreeReader> PosixRoot::openForReading(const FileTreeLocation& file,
                                                          const FileTreeVersion& version) const {
    const auto parent = resolver_.openParent(file);
    if (!parent) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    resolver_.checkEntry(parent->name.rawValue(), parent->folder.raw());
    // The name was a regular file when looked at, but another program may have put a FIFO or a
    // device there since: opened as it blocks, a FIFO waits for a writer that never comes and
    // holds a disk thread for good. So the open never waits (and never adopts a terminal), the
    // kind is judged on the descriptor, and only a regular file goes back to blocking reads.
    const int raw =
        openBeneath(parent->folder.raw(), parent->name.rawValue().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (raw < 0) {
        throw fileTreeFailure(errno);
    }
    auto descriptor = std::make_shared<OpenDescriptor>(raw);
    // Kind, inode and version below all come from the descriptor, so they describe the very file
    // that will be read, even if the name passes to another file meanwhile.
    const auto status = FileStatus::ofDescriptor(raw);
    if (!status.isRegularFile()) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    // Judged on what was opened: a name in the person's files may be another way to one of the
    // program's own files.
    resolver_.checkFile(status);
    // F_SETFL replaces the status flags as a set, so they are read first and only O_NONBLOCK is
    // taken out.
    const int flags = ::fcntl(raw, F_GETFL);
    if (flags < 0 || ::fcntl(raw, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw fileTreeFailure(errno);
    }
    // Identity comes before version: another file under this name is reported as moved, the same
    // file at another version as changed.
    if (status.inode != file.item) {
        throw FileTreeFailure(FileRequestOutcome::moved);
    }
    if (FileTreeResolver::version(status) != version) {
        throw FileTreeFailure(FileRequestOutcome::changed);
    }
    return std::make_shared<PosixFileReader>(std::move(descriptor));
}

std::shared_ptr<FileTreeUpload> PosixRoot::beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                       std::uint64_t size, std::int64_t modified,
                                                       const std::optional<FileTreeReplacement>& replacing) const {
    return PosixFileUpload::begin(PosixFileUpload::Target{resolver_, folder, name, modified, replacing}, size,
                                  partFiles_);
}

FileTreeItem PosixRoot::makeFolder(const FileTreeLocation& parent, const FileItemName& name) const {
    const auto folder = resolver_.openFolder(parent);
    resolver_.checkEntry(name.rawValue(), folder.raw());
    // mkdirat fails when the name is taken, so an existing folder is never returned as a new one.
    // The process's umask narrows the mode: 077 turns 0755 into 0700.
    if (::mkdirat(folder.raw(), name.rawValue().c_str(), 0755) != 0) {
        throw fileTreeFailure(errno);
    }
    const auto status = FileTreeResolver::status(name, folder.raw());
    return itemOrNotFound(name, status, folder.raw());
}

FileTreeItem PosixRoot::rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                               const FileItemName& name) const {
    const auto parent = resolver_.openParent(item);
    if (!parent) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    const auto target = resolver_.openFolder(destination);
    resolver_.checkMove(parent->name.rawValue(), parent->folder.raw());
    resolver_.checkEntry(name.rawValue(), target.raw());
    // With RENAME_NOREPLACE the kernel refuses a taken name in one step with the move. Looking
    // first and then renaming would leave a gap in which another program's new file could be
    // replaced.
    if (::renameat2(parent->folder.raw(), parent->name.rawValue().c_str(), target.raw(), name.rawValue().c_str(),
                    RENAME_NOREPLACE) != 0) {
        throw fileTreeFailure(errno);
    }
    const auto status = FileTreeResolver::status(name, target.raw());
    return itemOrNotFound(name, status, target.raw());
}

void PosixRoot::trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version,
                      const Remove& remove) const {
    const auto parent = resolver_.openParent(item);
    if (!parent) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    resolver_.checkMove(parent->name.rawValue(), parent->folder.raw());
    if (version && FileTreeResolver::version(parent->status) != *version) {
        throw FileTreeFailure(FileRequestOutcome::changed);
    }
    // The path is asked of the open folder; if it has none to give, the operation fails before
    // remove is called.
    const auto folderPath = parent->folder.path();
    if (!folderPath) {
        throw FileTreeFailure(FileRequestOutcome::failed);
    }
    try {
        // The item refers to parent and its name without owning them, so remove must not keep it
        // after returning.
        remove(TrashItem{parent->folder, parent->name, *folderPath / parent->name.rawValue()});
    } catch (...) {
        throw fileTreeFailureOfRemoval(std::current_exception());
    }
}

} // namespace ov
