/*
 * Accumulates transfer counters and condenses them for analytics and the log. Waits within a
 * governor window only raise flags; closing the window turns them into at most one count apiece
 * and lowers them, so repeated waits do not inflate the totals.
 */
#include "computer/core/files/FileTransferTally.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

namespace ov {

namespace {

void bumpTally(std::int64_t& counter, std::int64_t by = 1) noexcept {
    if (by > 0) {
        counter = addingSaturating(counter, by);
    }
}

} // namespace

void FileTransferTally::contentWaited(bool yielded) noexcept {
    contentWaitedInWindow = true;
    yieldedInWindow = yieldedInWindow || yielded;
}

void FileTransferTally::moved(std::int64_t down, std::int64_t up) noexcept {
    bumpTally(bytesDown, down);
    bumpTally(bytesUp, up);
}

void FileTransferTally::finished(bool download, bool succeeded) noexcept {
    // A failure counts the same in both directions and never as a download or upload.
    bumpTally(!succeeded ? failures : download ? downloads : uploads);
}

void FileTransferTally::windowClosed() noexcept {
    if (contentWaitedInWindow) {
        bumpTally(windowsWithContent);
        if (yieldedInWindow) {
            bumpTally(yieldedWindows);
        }
    }
    contentWaitedInWindow = false;
    yieldedInWindow = false;
}

std::optional<FilesTransferSummary> FileTransferTally::summary(LinkKind link) const noexcept {
    // Finished transfers alone are not enough: one empty file downloaded, with no bytes and no
    // failures, gives no summary.
    if (bytesDown <= 0 && bytesUp <= 0 && failures <= 0) {
        return std::nullopt;
    }
    return FilesTransferSummary::of(downloads, uploads, failures, link, yieldedWindows, windowsWithContent);
}

std::string FileTransferTally::logLine() const {
    return fmt::format("{} downloads, {} uploads, {} failures, {} bytes in, {} bytes out, {} windows yielded", downloads,
                       uploads, failures, bytesDown, bytesUp, yieldedWindows);
}

} // namespace ov
