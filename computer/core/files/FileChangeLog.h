#pragma once

#include "computer/core/files/FilesSyncAnchor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

/// The bounded record of a display's file changes that tells the system what changed since an
/// anchor it was handed earlier, or that the anchor can no longer be served and the domain must be
/// listed afresh. Keeps the 64 newest batches; counters only grow, and two batches never share one.
template <typename Item, typename Identifier>
class FileChangeLog {
public:
    static constexpr std::size_t capacity = 64;

    struct Entry {
        std::uint64_t counter = 0;
        std::vector<Item> updated;
        std::vector<Identifier> deleted;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Changes {
        std::vector<Item> updated;
        std::vector<Identifier> deleted;

        friend bool operator==(const Changes&, const Changes&) = default;
    };

    /// Only the first epoch counts: a log never changes epoch, a new epoch needs a new log.
    void begin(std::uint32_t epoch) {
        if (epoch_) {
            return;
        }
        epoch_ = epoch;
        counter_ = 1;
        floor_ = 1;
    }

    std::optional<FilesSyncAnchor> anchor() const noexcept {
        if (!epoch_) {
            return std::nullopt;
        }
        return FilesSyncAnchor{*epoch_, counter_};
    }

    /// The caller's counter may move the log forward to a counter already ahead, never back.
    void record(std::vector<Item> updated, std::vector<Identifier> deleted, std::uint64_t counter) {
        counter_ = std::max(counter_ + 1, counter);
        entries_.push_back(Entry{counter_, std::move(updated), std::move(deleted)});
        if (entries_.size() > capacity) {
            while (entries_.size() > capacity) {
                entries_.pop_front();
            }
            floor_ = entries_.front().counter - 1;
        }
    }

    /// Nothing for another epoch, an anchor older than the log remembers or one from the future.
    /// Entries are concatenated as recorded, nothing merged.
    std::optional<Changes> changes(const FilesSyncAnchor& since) const {
        if (!epoch_ || since.epoch != *epoch_ || since.counter < floor_ || since.counter > counter_) {
            return std::nullopt;
        }
        Changes changes;
        for (const Entry& entry : entries_) {
            if (entry.counter > since.counter) {
                changes.updated.insert(changes.updated.end(), entry.updated.begin(), entry.updated.end());
                changes.deleted.insert(changes.deleted.end(), entry.deleted.begin(), entry.deleted.end());
            }
        }
        return changes;
    }

    std::optional<std::uint32_t> epoch() const noexcept { return epoch_; }
    std::uint64_t counter() const noexcept { return counter_; }
    std::uint64_t floor() const noexcept { return floor_; }
    std::size_t entryCount() const noexcept { return entries_.size(); }

private:
    std::optional<std::uint32_t> epoch_;
    std::uint64_t counter_ = 0;
    std::uint64_t floor_ = 0;
    std::deque<Entry> entries_;
};

} // namespace ov
