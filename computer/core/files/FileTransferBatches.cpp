/*
 * Groups single file transfers into batches, one for each uploaded folder, and reports each batch
 * as one transfer. A batch is opened, transfers join it and later end, and samples merges the
 * bytes and phases of its members into one progress entry. Transfers cut off by a disconnection
 * wait under their key until they join again. Calling samples also moves the state on: it marks
 * ends as reported and removes batches that are finished and quiet, so it is more than a query.
 */
#include "computer/core/files/FileTransferBatches.h"

#include "core/time/Saturating.h"

#include <utility>

namespace ov {

bool FileTransferBatches::Batch::isLive(MonotonicInstant at) const noexcept {
    // Members come and go one file at a time, so an empty batch stays live for the lingering time
    // after its last activity.
    return !members.empty() || !waiting.empty() || at - quietSince < lingering;
}

FileTransferBatches::Batch* FileTransferBatches::find(std::int64_t id) {
    const auto found = batches_.find(id);
    return found == batches_.end() ? nullptr : &found->second;
}

const FileTransferBatches::Batch* FileTransferBatches::find(std::int64_t id) const {
    const auto found = batches_.find(id);
    return found == batches_.end() ? nullptr : &found->second;
}

void FileTransferBatches::open(std::int64_t id, const FileItemIdentifier& folder, const FileTransferKey& key,
                               std::string name, FileTransferPriority priority, MonotonicInstant at) {
    // An id already in use has its batch replaced, progress and members included. The values are
    // positional and must follow the order of the fields in Batch.
    batches_.insert_or_assign(id, Batch{key, folder, std::move(name), std::nullopt, 0, 0, {}, {}, false, at,
                                        std::nullopt, false, priority, false});
}

std::optional<std::int64_t> FileTransferBatches::batch(const std::vector<FileItemIdentifier>& under,
                                                       MonotonicInstant at) const {
    // The order of the folders decides: the first one with a matching batch wins, whatever the
    // order of the batches.
    for (const auto& folder : under) {
        for (const auto& [id, batch] : batches_) {
            // A cancelled batch is still found after its end was reported, while it is live, so a
            // caller can learn of the cancellation through isCancelled.
            if (batch.folder == folder && batch.isLive(at) && (!batch.hasReportedEnd || batch.isCancelled)) {
                return id;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> FileTransferBatches::batch(const FileTransferKey& key) const {
    for (const auto& [id, batch] : batches_) {
        if (batch.key == key && !batch.hasReportedEnd) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<FileTransferKey> FileTransferBatches::key(std::int64_t id) const {
    const Batch* batch = find(id);
    return batch ? std::optional(batch->key) : std::nullopt;
}

bool FileTransferBatches::isCancelled(std::int64_t id) const {
    const Batch* batch = find(id);
    return batch && batch->isCancelled;
}

std::optional<FileTransferPriority> FileTransferBatches::priority(std::int64_t id) const {
    const Batch* batch = find(id);
    return batch ? std::optional(batch->priority) : std::nullopt;
}

std::optional<FileItemIdentifier> FileTransferBatches::measure(std::int64_t id, std::uint64_t done) {
    Batch* batch = find(id);
    if (!batch) {
        return std::nullopt;
    }
    // Hands out the folder to measure at most twice: on the first call, and once more when
    // progress has passed the known total. With a total of 100, a call with 150 done asks again;
    // later calls give nothing.
    if (batch->measures == 0 || (batch->measures == 1 && batch->total && *batch->total < done)) {
        ++batch->measures;
        return batch->folder;
    }
    return std::nullopt;
}

void FileTransferBatches::setTotal(std::int64_t id, std::uint64_t total) {
    if (Batch* batch = find(id)) {
        batch->total = total;
    }
}

void FileTransferBatches::touch(std::int64_t id, MonotonicInstant at) {
    if (Batch* batch = find(id)) {
        batch->quietSince = at;
    }
}

void FileTransferBatches::join(std::int64_t id, std::int64_t transfer, const FileTransferKey& key) {
    if (Batch* batch = find(id)) {
        batch->members.insert(transfer);
        // A transfer that comes back after a disconnection may have a new number, so it is matched
        // by key.
        batch->waiting.erase(key);
        batch->hasHadMembers = true;
    }
}

void FileTransferBatches::ended(std::int64_t id, std::int64_t transfer, const FileTransferKey& key,
                                std::uint64_t done, const FileTransferOutcome& outcome, MonotonicInstant at) {
    Batch* batch = find(id);
    // An end for a transfer that is not a member, or a repeated end, is ignored, so its bytes are
    // not counted twice.
    if (!batch || batch->members.erase(transfer) == 0) {
        return;
    }
    batch->quietSince = at;
    if (const auto failure = outcome.failure()) {
        if (*failure == FileTransferFailure::disconnected) {
            batch->waiting.insert(key);
        } else {
            // A later failure replaces an earlier one. Bytes of a failed transfer are not added to
            // the ended ones.
            batch->failure = *failure;
        }
        return;
    }
    batch->endedDone = addingSaturating(batch->endedDone, done);
}

void FileTransferBatches::cancel(std::int64_t id) {
    if (Batch* batch = find(id)) {
        batch->isCancelled = true;
        // Waiting keys would keep the batch live with nothing left to resume. Members stay until
        // their own ends arrive.
        batch->waiting.clear();
    }
}

void FileTransferBatches::prioritize(std::int64_t id, bool on) {
    if (Batch* batch = find(id)) {
        batch->priority.choose(on);
    }
}

void FileTransferBatches::follow(bool byDefault) {
    for (auto& [id, batch] : batches_) {
        batch.priority.follow(byDefault);
    }
}

void FileTransferBatches::reconnected(MonotonicInstant at) {
    for (auto& [id, batch] : batches_) {
        if (!batch.waiting.empty()) {
            batch.waiting.clear();
            // Restarts the lingering time so the transfers can join again. Otherwise a long
            // disconnection would leave the batch no longer live as soon as its waiting keys are
            // gone.
            batch.quietSince = at;
        }
    }
}

void FileTransferBatches::endWaiting() {
    // Removes the whole batch even when it still has members, and no ended sample is reported for
    // it.
    std::erase_if(batches_, [](const auto& entry) { return !entry.second.waiting.empty(); });
}

std::vector<FileTransferSample>
FileTransferBatches::samples(const std::unordered_map<std::int64_t, FileTransferSample>& merging, MonotonicInstant at) {
    std::vector<FileTransferSample> result;
    for (auto entry = batches_.begin(); entry != batches_.end();) {
        const std::int64_t id = entry->first;
        Batch& batch = entry->second;
        // A batch that never had a member is not reported, and one whose end was reported is not
        // reported again. Both are only kept until they stop being live.
        if (!batch.hasHadMembers || batch.hasReportedEnd) {
            entry = batch.isLive(at) ? std::next(entry) : batches_.erase(entry);
            continue;
        }

        std::uint64_t done = batch.endedDone;
        // Indexed by phase kind, so the kinds' values must stay below the array's size.
        bool anyIn[5] = {};
        bool isSlowed = false;
        for (const std::int64_t member : batch.members) {
            const auto sample = merging.find(member);
            // A member without a sample adds neither bytes nor a phase this time.
            if (sample == merging.end()) {
                continue;
            }
            done = addingSaturating(done, sample->second.done);
            anyIn[static_cast<int>(sample->second.phase.kind())] = true;
            isSlowed = isSlowed || sample->second.isSlowedForPicture;
        }
        // The total is never below the bytes done: 150 done of a measured 100 shows 150 of 150,
        // and without a total it equals the bytes done.
        const std::uint64_t total = batch.total && *batch.total >= done ? *batch.total : done;

        std::optional<FileTransferPhase> phase;
        // Cancelling wins over members that are still moving.
        if (batch.isCancelled) {
            phase = FileTransferPhase::ended(FileTransferOutcome::cancelled());
        } else {
            // The liveliest phase any member is in.
            const FileTransferPhase order[]{FileTransferPhase::moving(), FileTransferPhase::paused(),
                                            FileTransferPhase::queued(), FileTransferPhase::waitingForDisplay()};
            for (const auto& live : order) {
                if (anyIn[static_cast<int>(live.kind())]) {
                    phase = live;
                    break;
                }
            }
        }
        // Reached when no member is in a live phase. A failure therefore shows only once the other
        // members have finished and nothing waits for the display.
        if (!phase) {
            const bool isComplete = batch.total && done >= *batch.total;
            if (!batch.waiting.empty()) {
                phase = FileTransferPhase::waitingForDisplay();
            } else if (batch.failure) {
                phase = FileTransferPhase::ended(FileTransferOutcome::failed(*batch.failure));
            } else if (batch.isLive(at) && !isComplete) {
                phase = FileTransferPhase::moving();
            } else {
                phase = FileTransferPhase::ended(FileTransferOutcome::done());
            }
        }
        // Has to be set before the entry is kept or erased below, since an ended batch goes only
        // once it is no longer live.
        batch.hasReportedEnd = phase->isEnded();

        result.push_back(FileTransferSample{id, batch.key, FileTransferDirection::upload, batch.name, true, done, total,
                                            *phase, true, batch.priority.isPrioritized, isSlowed});
        entry = batch.isLive(at) || !batch.hasReportedEnd ? std::next(entry) : batches_.erase(entry);
    }
    return result;
}

} // namespace ov
