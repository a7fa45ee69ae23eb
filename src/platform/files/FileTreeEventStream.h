#pragma once

#include "platform/files/FileTreeVolumes.h"
#include "platform/files/FileTreeWatchedFolders.h"
#include "platform/files/OpenDescriptor.h"
#include "ports/files/FileTreeAccess.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ov {

/// Watches the top folders of some volumes, and the folders its holder follows on them (those its
/// computer listed), with inotify, and reports each batch of changes as the folders whose direct
/// contents changed. Only followed folders are watched, at most `maximumFolders` of them besides
/// the tops: following one more drops every followed folder and reports everything as changed, so
/// computers list again what they show and that is watched afresh. A followed folder that is
/// renamed, deleted or moved away and then made again at its place is followed again and
/// reported; so is one whose place another file system was mounted over or unmounted from (the
/// mount table is watched), which is then followed on what is mounted there now. A folder
/// followed under two names (bound to a second place) is reported under each, and stays watched
/// while either name is followed. A lost event queue (the kernel's overflow), and a watched top
/// that moved, went away or was mounted over, also report everything; a top mounted over or
/// uncovered is then watched on what stands there now. When the system refuses an inotify
/// instance or a watch, the first refusal is reported as everything changed, with the limit that
/// was reached: the per-user inotify instances or watches, or the process's own descriptors
/// (`ulimit -n`). The handler runs on the stream's own thread, one batch at a time, never after
/// `cancel()` has returned.
class FileTreeEventStream final : public FileTreeWatch {
public:
    static constexpr std::size_t defaultMaximumFolders = FileTreeWatch::maximumFollowed;
    /// Opens whatever folder stands at a path of a watched volume, beneath the volume's top, as a
    /// request would; throws `FileTreeFailure` where a request would be refused.
    using Opener = std::function<OpenDescriptor(std::uint32_t volume, const FilePath& path)>;
    using Event = FileTreeEvent;

    /// The inotify calls the stream makes, so that a test can play a kernel that refuses them.
    class Inotify {
    public:
        virtual ~Inotify() = default;
        /// A non-blocking instance, or -1 with errno.
        virtual int open();
        /// A watch of `path`, or -1 with errno.
        virtual int add(int inotify, const char* path, std::uint32_t mask);
    };

    /// `open` none: only folders handed over open are followed. `inotify` none: the system's.
    /// `mountTable` empty: mounts are not watched.
    FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes, FileTreeAccess::ChangeHandler changed,
                        std::size_t maximumFolders = defaultMaximumFolders, Opener open = {},
                        std::shared_ptr<Inotify> inotify = nullptr,
                        const std::filesystem::path& mountTable = "/proc/self/mountinfo");
    ~FileTreeEventStream() override;

    FileTreeEventStream(const FileTreeEventStream&) = delete;
    FileTreeEventStream& operator=(const FileTreeEventStream&) = delete;

    /// Whether the stream watches this volume.
    bool covers(std::uint32_t volume) const noexcept;
    /// Starts watching the open `folder`, which is `path` on `volume`; whether it is watched now.
    /// Does nothing for a volume the stream does not cover or after `cancel()`.
    bool follow(std::uint32_t volume, const FilePath& path, int folder);
    /// Opens the folder through the stream's opener, then as above; a top is always watched.
    bool follow(const FileTreeLocation& folder) override;
    /// How many folders are watched now, tops included.
    std::size_t watchedFolders() const;
    std::size_t following() const override;

    void cancel() override;

private:
    struct Core;

    /// Also kept by the watching thread, which outlives the stream when its last holder lets go
    /// inside the change handler.
    std::shared_ptr<Core> core_;
    std::jthread thread_;
};

} // namespace ov
