#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

/// Paces what one store writes for each key (a computer, say), so that whoever sends the values
/// cannot make the store write faster than once an interval per key: a key's value is written at
/// once when its last write is an interval old, and otherwise kept and written when that interval
/// ends, a later value taking the place of the kept one (the last one wins, none is lost). Whether a
/// value repeats what is stored is the store's to judge when it writes. A plain value: the owner
/// serialises access and wakes itself when told to.
///
/// Promises: per key, at most one write an interval; a value offered is written within an interval,
/// unless a later one replaces it. Keys whose interval has passed with nothing kept are forgotten
/// from `remembered` keys on, so the keys held stay within twice those written in the last interval.
template <class Key, class Value>
class WritePacer {
public:
    static constexpr std::size_t remembered = 64;

    /// What the owner does with an offered value.
    struct Turn {
        /// The value to write now (the write is counted from the offer's instant).
        std::optional<Value> now;
        /// When the owner must take the kept value (`due`); none when it writes now, or when it was
        /// already told to wake for this key.
        std::optional<MonotonicInstant> wakeAt;
    };

    explicit WritePacer(TimeSpan interval = TimeSpan::seconds(std::int64_t{1})) : interval_(interval) {}

    Turn offer(const Key& key, Value value, MonotonicInstant now) {
        forgetPassed(now);
        auto [entry, isNew] = entries_.try_emplace(key);
        Entry& paced = entry->second;
        if (isNew || (!paced.kept && now - paced.lastWrite >= interval_)) {
            paced.lastWrite = now;
            paced.kept.reset();
            return Turn{std::move(value), std::nullopt};
        }
        const bool wakes = !paced.kept;
        paced.kept = std::move(value);
        return Turn{std::nullopt, wakes ? std::optional(paced.lastWrite + interval_) : std::nullopt};
    }

    /// The value kept for `key`, taken to be written now; none when nothing is kept.
    std::optional<Value> due(const Key& key, MonotonicInstant now) {
        const auto found = entries_.find(key);
        if (found == entries_.end() || !found->second.kept) {
            return std::nullopt;
        }
        found->second.lastWrite = now;
        return std::exchange(found->second.kept, std::nullopt);
    }

    /// Every kept value, taken to be written now, for an owner that stops before their intervals end.
    std::vector<std::pair<Key, Value>> takeAll(MonotonicInstant now) {
        std::vector<std::pair<Key, Value>> taken;
        for (auto& [key, entry] : entries_) {
            if (entry.kept) {
                entry.lastWrite = now;
                taken.emplace_back(key, std::move(*entry.kept));
                entry.kept.reset();
            }
        }
        return taken;
    }

    /// The value waiting to be written for `key`, for a reader that must see it before it is.
    const Value* kept(const Key& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() || !found->second.kept ? nullptr : &*found->second.kept;
    }

    std::size_t heldKeys() const noexcept { return entries_.size(); }

private:
    struct Entry {
        MonotonicInstant lastWrite;
        std::optional<Value> kept;
    };

    /// Sweeps when the keys held have doubled since the last sweep, so an offer costs a constant
    /// share of the sweeps however many keys come.
    void forgetPassed(MonotonicInstant now) {
        if (entries_.size() < sweepAt_) {
            return;
        }
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            entry = !entry->second.kept && now - entry->second.lastWrite >= interval_ ? entries_.erase(entry)
                                                                                      : std::next(entry);
        }
        sweepAt_ = std::max(remembered, 2 * entries_.size());
    }

    TimeSpan interval_;
    std::unordered_map<Key, Entry> entries_;
    std::size_t sweepAt_ = remembered;
};

} // namespace ov
