#pragma once

#include "platform/files/FileTreeVolumes.h"
#include "platform/files/OpenDescriptor.h"
#include "ports/files/FileTreeAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ov {

/// Watches the top folders of some volumes, and the folders its holder follows on them (those its
/// computer listed), with inotify, and reports each batch of changes as the folders whose direct
/// contents changed. Only followed
/// folders are watched, at most `maximumFolders` of them besides the tops: following one more
/// drops every followed folder and reports everything as changed, so computers list again what
/// they show and that is watched afresh. A lost event queue (the kernel's overflow) and a watched
/// top that moved or went away also report everything. The handler runs on the stream's own
/// thread, one batch at a time, never after `cancel()` has returned. A stream the system refuses
/// (no inotify instance left) never reports.
class FileTreeEventStream final : public FileTreeWatch {
public:
    static constexpr std::size_t defaultMaximumFolders = FileTreeWatch::maximumFollowed;
    /// Opens a folder of a watched volume as a request would, beneath the volume's top; throws
    /// `FileTreeFailure` where a request would be refused.
    using Opener = std::function<OpenDescriptor(const FileTreeLocation& folder)>;

    /// One inotify event as the mapper sees it.
    struct Event {
        int watch = -1;
        std::uint32_t mask = 0;
    };

    /// `open` none: only folders handed over open are followed.
    FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes, FileTreeAccess::ChangeHandler changed,
                        std::size_t maximumFolders = defaultMaximumFolders, Opener open = {});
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

    void cancel() override;

    /// The change a batch of events reports, given which watch is which folder and which watches
    /// are tops; none when no event names a known folder.
    static std::optional<FileTreeChange> changeOf(std::span<const Event> events,
                                                  const std::unordered_map<int, FileTreeFolder>& folders,
                                                  const std::unordered_map<int, bool>& isTop);

private:
    struct Core;

    /// Also kept by the watching thread, which outlives the stream when its last holder lets go
    /// inside the change handler.
    std::shared_ptr<Core> core_;
    std::jthread thread_;
};

} // namespace ov
