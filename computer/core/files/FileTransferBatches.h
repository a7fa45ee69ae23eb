#pragma once

#include "computer/core/files/FileItemIdentifier.h"
#include "computer/core/files/FileTransferKey.h"
#include "computer/core/files/FileTransferOutcome.h"
#include "computer/core/files/FileTransferProgress.h"
#include "computer/core/files/FileTransferSample.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

/// Gathers the many single uploads of a folder copied onto a display's files under one folder row
/// with the summed progress. It measures the folder at most twice, remembers a cancellation, a
/// failure or a lost display for the whole folder, and keeps the row for `lingering` after its last
/// activity so that items still being found join it. Batches and members are numbered by the caller.
class FileTransferBatches {
public:
    static constexpr TimeSpan lingering = TimeSpan::seconds(10);

    FileTransferBatches() = default;

    void open(std::int64_t id, const FileItemIdentifier& folder, const FileTransferKey& key, std::string name,
              FileTransferPriority priority, MonotonicInstant at);
    /// The batch a newly found item joins, given its folders nearest first: the innermost live
    /// batch that has not reported its end or was cancelled; the lowest number among equals.
    std::optional<std::int64_t> batch(const std::vector<FileItemIdentifier>& under, MonotonicInstant at) const;
    /// A batch of this key whose end has not been reported; the lowest number among equals.
    std::optional<std::int64_t> batch(const FileTransferKey& key) const;
    std::optional<FileTransferKey> key(std::int64_t id) const;
    bool isCancelled(std::int64_t id) const;
    std::optional<FileTransferPriority> priority(std::int64_t id) const;

    /// The folder to measure now: the first time, and once more when it has outgrown its measure.
    std::optional<FileItemIdentifier> measure(std::int64_t id, std::uint64_t done);
    void setTotal(std::int64_t id, std::uint64_t total);
    void touch(std::int64_t id, MonotonicInstant at);
    void join(std::int64_t id, std::int64_t transfer, const FileTransferKey& key);
    void ended(std::int64_t id, std::int64_t transfer, const FileTransferKey& key, std::uint64_t done,
               const FileTransferOutcome& outcome, MonotonicInstant at);
    void cancel(std::int64_t id);
    void prioritize(std::int64_t id, bool on);
    void follow(bool byDefault);
    /// The display is back: members that lost it are to be resumed.
    void reconnected(MonotonicInstant at);
    /// The display will not come back for the waiting members: their batches go.
    void endWaiting();
    /// One sample per folder, in ascending batch number; removes batches that are over.
    std::vector<FileTransferSample> samples(const std::unordered_map<std::int64_t, FileTransferSample>& merging,
                                            MonotonicInstant at);

    std::size_t count() const noexcept { return batches_.size(); }

private:
    struct Batch {
        FileTransferKey key;
        FileItemIdentifier folder;
        std::string name;
        std::optional<std::uint64_t> total;
        int measures = 0;
        std::uint64_t endedDone = 0;
        std::unordered_set<std::int64_t> members;
        std::unordered_set<FileTransferKey> waiting;
        bool hasHadMembers = false;
        MonotonicInstant quietSince;
        std::optional<FileTransferFailure> failure;
        bool isCancelled = false;
        FileTransferPriority priority;
        bool hasReportedEnd = false;

        bool isLive(MonotonicInstant at) const noexcept;
    };

    Batch* find(std::int64_t id);
    const Batch* find(std::int64_t id) const;

    std::map<std::int64_t, Batch> batches_;
};

} // namespace ov
