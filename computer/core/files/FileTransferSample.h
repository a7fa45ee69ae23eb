#pragma once

#include "computer/core/files/FileTransferKey.h"
#include "computer/core/files/FileTransferOutcome.h"
#include "core/analytics/AccountFilesAnalytics.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// Where a transfer or a folder batch stands, as the transfer list shows it.
class FileTransferPhase {
public:
    enum class Kind {
        moving,            ///< bytes are moving
        queued,            ///< waiting for a slot
        paused,            ///< held back in favour of the picture
        waitingForDisplay, ///< the display is not connected
        ended,
    };

    static constexpr FileTransferPhase moving() noexcept { return FileTransferPhase(Kind::moving); }
    static constexpr FileTransferPhase queued() noexcept { return FileTransferPhase(Kind::queued); }
    static constexpr FileTransferPhase paused() noexcept { return FileTransferPhase(Kind::paused); }
    static constexpr FileTransferPhase waitingForDisplay() noexcept { return FileTransferPhase(Kind::waitingForDisplay); }
    static constexpr FileTransferPhase ended(FileTransferOutcome outcome) noexcept {
        return FileTransferPhase(Kind::ended, outcome);
    }

    /// The phase of a transfer that has not ended; `contentAllowed` is the governor's answer.
    static constexpr FileTransferPhase live(bool isConnected, bool hasSlot, bool contentAllowed) noexcept {
        if (!isConnected) {
            return waitingForDisplay();
        }
        if (!hasSlot) {
            return queued();
        }
        return contentAllowed ? moving() : paused();
    }

    constexpr Kind kind() const noexcept { return kind_; }
    constexpr bool isEnded() const noexcept { return kind_ == Kind::ended; }
    /// Present only when ended.
    constexpr std::optional<FileTransferOutcome> outcome() const noexcept {
        return kind_ == Kind::ended ? std::optional(outcome_) : std::nullopt;
    }

    friend constexpr bool operator==(const FileTransferPhase&, const FileTransferPhase&) = default;

private:
    constexpr explicit FileTransferPhase(Kind kind, FileTransferOutcome outcome = FileTransferOutcome::done()) noexcept
        : kind_(kind), outcome_(outcome) {}

    Kind kind_;
    FileTransferOutcome outcome_; ///< `done` unless ended, so equal phases compare equal
};

/// The snapshot of one transfer or folder batch that the transfer list consumes once per update.
struct FileTransferSample {
    using Phase = FileTransferPhase;

    std::int64_t id = 0; ///< the caller's number for the transfer or batch
    FileTransferKey key;
    FileTransferDirection direction = FileTransferDirection::download;
    std::string name;
    bool isFolder = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    Phase phase = Phase::queued();
    bool isCancellable = false;
    bool isPrioritized = false;
    bool isSlowedForPicture = false;

    const InstallationID& display() const noexcept { return key.display; }

    friend bool operator==(const FileTransferSample&, const FileTransferSample&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferPhase> {
    std::size_t operator()(const ov::FileTransferPhase& p) const noexcept {
        return ov::hashValues(static_cast<int>(p.kind()), p.outcome().value_or(ov::FileTransferOutcome::done()));
    }
};
template <>
struct std::hash<ov::FileTransferSample> {
    std::size_t operator()(const ov::FileTransferSample& s) const noexcept {
        std::size_t seed = ov::hashValues(s.id, s.key, static_cast<int>(s.direction), s.name, s.isFolder, s.done);
        ov::hashCombine(seed, ov::hashValues(s.total, s.phase, s.isCancellable, s.isPrioritized, s.isSlowedForPicture));
        return seed;
    }
};
