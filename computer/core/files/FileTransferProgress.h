#pragma once

#include "computer/core/files/FileTransferSample.h"
#include "core/common/HashCombine.h"
#include "core/display/DisplayPanel.h"
#include "core/link/LinkMeasurement.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// Whether a transfer goes ahead of the picture stream. A priority the person chose no longer
/// follows the default.
struct FileTransferPriority {
    bool isPrioritized = false;
    bool isChosen = false;

    static constexpr FileTransferPriority byDefault(bool prioritized) noexcept { return {prioritized, false}; }

    void choose(bool on) noexcept {
        isPrioritized = on;
        isChosen = true;
    }
    void follow(bool byDefault) noexcept {
        if (!isChosen) {
            isPrioritized = byDefault;
        }
    }

    /// New transfers start ahead of the picture on a link measured fast enough to carry the
    /// panel's uncompressed picture.
    static bool startsPrioritized(const std::optional<LinkMeasurement>& measurement,
                                  const std::optional<DisplayPanel>& panel) noexcept;

    friend constexpr bool operator==(const FileTransferPriority&, const FileTransferPriority&) = default;
};

/// How far one transfer has come. Downloads start holding a slot; uploads wait for one.
class FileTransferProgress {
public:
    static constexpr TimeSpan reportInterval = TimeSpan::seconds(10);

    FileTransferProgress(FileTransferDirection direction, FileTransferKey key, std::string name, std::uint64_t total,
                         bool isCancellable, std::optional<std::int64_t> batch, FileTransferPriority priority,
                         MonotonicInstant at);

    FileTransferDirection direction() const noexcept { return direction_; }
    const FileTransferKey& key() const noexcept { return key_; }
    const std::string& name() const noexcept { return name_; }
    bool isCancellable() const noexcept { return isCancellable_; }
    const std::optional<std::int64_t>& batch() const noexcept { return batch_; }
    MonotonicInstant startedAt() const noexcept { return startedAt_; }
    std::uint64_t total() const noexcept { return total_; }
    std::uint64_t done() const noexcept { return done_; }
    bool isStopped() const noexcept { return isStopped_; }
    bool isPrioritized() const noexcept { return priority.isPrioritized; }

    /// 0 to 100, truncated; 100 for an empty transfer and never above 100.
    int percent() const noexcept;
    /// A negative count adds nothing; the sum saturates.
    void moved(std::int64_t bytes) noexcept;
    /// The transfer starts over.
    void restart() noexcept { done_ = 0; }
    /// Only a cancellable transfer is marked stopped.
    void stop() noexcept { isStopped_ = isCancellable_; }
    /// Whether a progress report is due; at most one per `reportInterval`.
    bool isDue(MonotonicInstant at) noexcept;
    FileTransferSample sample(std::int64_t id, FileTransferPhase phase) const;

    bool hasSlot = false;
    FileTransferPriority priority;
    /// When content began moving; kept by the engine that drives the transfer.
    std::optional<MonotonicInstant> sendingSince;

    friend bool operator==(const FileTransferProgress&, const FileTransferProgress&) = default;

private:
    FileTransferDirection direction_;
    FileTransferKey key_;
    std::string name_;
    bool isCancellable_;
    std::optional<std::int64_t> batch_;
    MonotonicInstant startedAt_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool isStopped_ = false;
    MonotonicInstant reportedAt_;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferPriority> {
    std::size_t operator()(const ov::FileTransferPriority& p) const noexcept {
        return ov::hashValues(p.isPrioritized, p.isChosen);
    }
};
