#pragma once

#include "core/analytics/AccountFilesAnalytics.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// Counts what file transfers did over the span its owner keeps it: finished transfers each way,
/// failures, bytes each way, and the governor windows in which content waited and in which it
/// yielded to the picture. Counters saturate.
struct FileTransferTally {
    std::int64_t downloads = 0;
    std::int64_t uploads = 0;
    std::int64_t failures = 0;
    std::int64_t bytesDown = 0;
    std::int64_t bytesUp = 0;
    std::int64_t windowsWithContent = 0;
    std::int64_t yieldedWindows = 0;
    bool contentWaitedInWindow = false;
    bool yieldedInWindow = false;

    void contentWaited(bool yielded) noexcept;
    /// Negative counts add nothing.
    void moved(std::int64_t down, std::int64_t up) noexcept;
    void finished(bool download, bool succeeded) noexcept;
    void windowClosed() noexcept;
    /// None unless bytes moved or something failed.
    std::optional<FilesTransferSummary> summary(LinkKind link) const noexcept;
    /// "2 downloads, 1 uploads, 0 failures, 5000 bytes in, 300 bytes out, 1 windows yielded"
    std::string logLine() const;

    friend constexpr bool operator==(const FileTransferTally&, const FileTransferTally&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferTally> {
    std::size_t operator()(const ov::FileTransferTally& t) const noexcept {
        return ov::hashValues(t.downloads, t.uploads, t.failures, t.bytesDown, t.bytesUp, t.windowsWithContent,
                              t.yieldedWindows, t.contentWaitedInWindow, t.yieldedInWindow);
    }
};
