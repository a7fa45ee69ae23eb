#pragma once

#include "core/time/MonotonicInstant.h"
#include "ports/files/FileTreeRecords.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <variant>

namespace ov {

/// Gathers the folders that changed on one files connection and paces the notes about them: at
/// most one note a second, the first at once; a note names the gathered folders sorted (by volume,
/// then name by name, a path before those it begins), or everything when the watch said so or
/// more than 256 folders changed. Pure: the caller gives the instant.
struct FilesChangeCoalescer {
    static constexpr std::size_t maximumFolders = 256;
    static constexpr TimeSpan spacing = TimeSpan::seconds(1);

    struct Send {
        FileTreeChange change;
        std::uint64_t counter = 0;
        friend bool operator==(const Send&, const Send&) = default;
    };
    struct Wait {
        MonotonicInstant until;
        friend bool operator==(const Wait&, const Wait&) = default;
    };
    struct Idle {
        friend bool operator==(Idle, Idle) = default;
    };
    using Step = std::variant<Send, Wait, Idle>;

    std::unordered_set<FileTreeFolder> folders;
    bool isEverything = false;
    std::optional<MonotonicInstant> lastSent;
    /// Notes made so far; the first note carries 1.
    std::uint64_t counter = 0;

    void add(const FileTreeChange& change);
    /// Sends (and forgets what it sends), waits, or has nothing to say.
    Step next(MonotonicInstant now);
};

} // namespace ov
