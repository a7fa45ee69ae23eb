/*
 * Tracks the byte count and report timing of one transfer and turns them into a sample on request.
 * moved() adds to the count that percent() and sample() read, while isDue() keeps its own clock
 * for reports. The constructor sets that clock to the start instant, so the first report falls due
 * a full interval later.
 */
#include "computer/core/files/FileTransferProgress.h"

#include "core/quality/QualityPolicy.h"
#include "core/time/Saturating.h"

#include <algorithm>
#include <utility>

namespace ov {

// If the measurement or the panel is absent, the answer is false.
bool FileTransferPriority::startsPrioritized(const std::optional<LinkMeasurement>& measurement,
                                             const std::optional<DisplayPanel>& panel) noexcept {
    return measurement && panel && QualityPolicy::carriesRaw(*measurement, *panel);
}

FileTransferProgress::FileTransferProgress(FileTransferDirection direction, FileTransferKey key, std::string name,
                                           std::uint64_t total, bool isCancellable, std::optional<std::int64_t> batch,
                                           FileTransferPriority priority, MonotonicInstant at)
    : hasSlot(direction == FileTransferDirection::download), priority(priority), direction_(direction),
      key_(std::move(key)), name_(std::move(name)), isCancellable_(isCancellable), batch_(batch), startedAt_(at),
      total_(total), reportedAt_(at) {}

int FileTransferProgress::percent() const noexcept {
    if (total_ == 0) {
        return 100;
    }
    // The count may pass the total, hence the min; 3 of 8 bytes gives 37.
    const double fraction = static_cast<double>(std::min(done_, total_)) / static_cast<double>(total_);
    return static_cast<int>(fraction * 100.0); // 0 to 100: the range is checked by the min above
}

void FileTransferProgress::moved(std::int64_t bytes) noexcept {
    // Checked before the cast, which would turn -1 into a huge unsigned count.
    if (bytes > 0) {
        done_ = addingSaturating(done_, static_cast<std::uint64_t>(bytes));
    }
}

bool FileTransferProgress::isDue(MonotonicInstant at) noexcept {
    if (at < reportedAt_ || at - reportedAt_ < reportInterval) {
        return false;
    }
    // Asking uses up the report: a yes at 14 s puts the next at 24 s.
    reportedAt_ = at;
    return true;
}

FileTransferSample FileTransferProgress::sample(std::int64_t id, FileTransferPhase phase) const {
    return FileTransferSample{id,     key_,  direction_,    name_,          false, done_,
                              total_, phase, isCancellable_, priority.isPrioritized, false};
}

} // namespace ov
