/*
 * Keeps one entry per transfer key and folds updates into it, deriving the shown row, its speed
 * and whether the list should open. An update first drops live entries it no longer mentions, then
 * inserts, refreshes or erases by sample, and finally checks the ages of uploads. An entry whose
 * transfer has ended can outlive its samples until it is cleared, closed or given up. The person's
 * closing of the list stays in force until no entries remain.
 */
#include "computer/core/files/FileTransferRows.h"

#include <algorithm>
#include <iterator>

namespace ov {

namespace {

int stateRank(const FileTransferRow::State& state) noexcept {
    using Kind = FileTransferRow::State::Kind;
    switch (state.kind()) {
    case Kind::moving:
    case Kind::paused: return 0;
    case Kind::queued:
    case Kind::waitingForDisplay: return 1;
    case Kind::failed: return 2;
    }
    return 2;
}

} // namespace

std::vector<FileTransferRow> FileTransferRows::rows() const {
    std::vector<const Entry*> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        ordered.push_back(&entry);
    }
    // The creation number is unique per entry, so it settles ties and the unordered map's
    // iteration order never shows.
    std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) {
        const int rankA = stateRank(a->row.state);
        const int rankB = stateRank(b->row.state);
        return rankA != rankB ? rankA < rankB : a->order < b->order;
    });
    std::vector<FileTransferRow> result;
    result.reserve(ordered.size());
    for (const Entry* entry : ordered) {
        result.push_back(entry->row);
    }
    return result;
}

std::optional<FileTransferRow> FileTransferRows::row(const FileTransferKey& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? std::nullopt : std::optional(found->second.row);
}

std::optional<FileTransferRow::State> FileTransferRows::state(const FileTransferSample& sample) noexcept {
    using Kind = FileTransferPhase::Kind;
    using State = FileTransferRow::State;
    switch (sample.phase.kind()) {
    case Kind::moving: return State::moving();
    case Kind::queued: return State::queued();
    case Kind::paused: return State::paused();
    case Kind::waitingForDisplay: return State::waitingForDisplay();
    case Kind::ended: break;
    }
    const auto failure = sample.phase.outcome().value_or(FileTransferOutcome::done()).failure();
    if (!failure) {
        return std::nullopt; // done or cancelled: the row goes away
    }
    // The transfer has ended here, yet its row reads as waiting. A download cut off the same way
    // becomes a failed row.
    if (*failure == FileTransferFailure::disconnected && sample.direction == FileTransferDirection::upload) {
        return State::waitingForDisplay(); // an upload is resumed when the display is back
    }
    return State::failed(*failure);
}

bool FileTransferRows::fold(const std::vector<FileTransferSample>& samples,
                            const std::unordered_map<InstallationID, std::string>& names, MonotonicInstant at) {
    std::unordered_set<FileTransferKey> keys;
    for (const auto& sample : samples) {
        keys.insert(sample.key);
    }
    // Ended entries are exempt because their transfer may no longer be sampled, and the row must
    // still be seen.
    std::erase_if(entries_, [&](const auto& entry) { return !entry.second.hasEnded && !keys.contains(entry.first); });

    for (const auto& sample : samples) {
        std::string displayName;
        if (const auto name = names.find(sample.display()); name != names.end()) {
            displayName = name->second;
        } else if (const auto existing = entries_.find(sample.key); existing != entries_.end()) {
            // A display missing from the names keeps the name its row already had; a new row gets
            // an empty one.
            displayName = existing->second.row.displayName;
        }
        foldOne(sample, displayName, at);
    }
    // Runs after the samples are in, so an update that swaps the last old transfer for a new one
    // leaves the closing in force.
    forgetClosingWhenEmpty();

    bool opens = false;
    for (auto& [key, entry] : entries_) {
        // Age runs from the first live sample, so queued and paused time counts: first seen at 10
        // s, an upload qualifies at 12 s. The start is absent when an entry's first sample had
        // already ended.
        if (entry.hasOpened || entry.hasEnded || entry.row.direction != FileTransferDirection::upload ||
            !entry.rate.startedAt() || entry.rate.age(at) < openingAge) {
            continue;
        }
        // Marked even when the closing suppresses the opening. The loop goes on, so uploads that
        // come of age together cause a single opening.
        entry.hasOpened = true;
        opens = opens || !isClosedByPerson_;
    }
    return opens;
}

void FileTransferRows::foldOne(const FileTransferSample& sample, const std::string& displayName, MonotonicInstant at) {
    const auto state = FileTransferRows::state(sample);
    if (!state) {
        entries_.erase(sample.key);
        return;
    }
    auto found = entries_.find(sample.key);
    if (found == entries_.end()) {
        // A key whose row was erased and comes back takes a new number, placing it last in its
        // group.
        found = entries_.emplace(sample.key, Entry{FileTransferRow{sample.key}, {}, started_, false, false}).first;
        ++started_;
    }
    Entry& entry = found->second;
    // Progress falling from 900 to 100 would spoil the speed, so measuring restarts. The age
    // restarts with it, but hasOpened stays, so the list is not opened twice for one entry.
    if (sample.done < entry.row.done) {
        entry.rate = FileTransferRate(); // the transfer started over
    }
    if (!sample.phase.isEnded()) {
        // A live sample revives an entry kept after a failure, which then depends on being sampled
        // again.
        entry.hasEnded = false;
        entry.rate.add(sample.done, at);
    } else {
        entry.hasEnded = true;
    }
    const bool isMoving = state->kind() == FileTransferRow::State::Kind::moving;
    entry.row = FileTransferRow{sample.key,
                                displayName,
                                sample.direction,
                                sample.name,
                                sample.isFolder,
                                sample.done,
                                sample.total,
                                isMoving ? entry.rate.speed(at) : std::nullopt,
                                *state,
                                sample.isCancellable,
                                sample.isPrioritized,
                                isMoving && sample.isSlowedForPicture};
}

void FileTransferRows::clear(const FileTransferKey& key) {
    const auto found = entries_.find(key);
    // A live transfer's row stays, since the next sample would bring it back anyway.
    if (found != entries_.end() && found->second.hasEnded) {
        entries_.erase(found);
    }
    forgetClosingWhenEmpty();
}

// Shows the change ahead of the next update, whose sample then overwrites the flag.
void FileTransferRows::setPrioritized(bool on, const FileTransferKey& key) {
    if (const auto found = entries_.find(key); found != entries_.end()) {
        found->second.row.isPrioritized = on;
    }
}

void FileTransferRows::closedByPerson() {
    std::erase_if(entries_, [](const auto& entry) {
        return entry.second.row.state.kind() == FileTransferRow::State::Kind::failed;
    });
    // Judged after the failed rows are gone: a list of failures alone leaves no closing behind,
    // while one remaining queued row does.
    isClosedByPerson_ = !entries_.empty();
}

std::unordered_set<InstallationID>
FileTransferRows::endWaiting(const std::function<bool(const InstallationID&)>& matches) {
    std::unordered_set<InstallationID> given;
    // Covers live waiting rows and uploads that ended by disconnection. Two rows of one display
    // yield one identifier.
    std::erase_if(entries_, [&](const auto& entry) {
        const auto& row = entry.second.row;
        if (row.state.kind() != FileTransferRow::State::Kind::waitingForDisplay || !matches(row.id.display)) {
            return false;
        }
        given.insert(row.id.display);
        return true;
    });
    forgetClosingWhenEmpty();
    return given;
}

void FileTransferRows::forgetClosingWhenEmpty() noexcept {
    if (entries_.empty()) {
        isClosedByPerson_ = false;
    }
}

} // namespace ov
