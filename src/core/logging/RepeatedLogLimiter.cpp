/*
 * Limits how often repeated log lines are written: a key gets a window, its own or a shared one,
 * in which the first lines pass and later ones are counted. `admits` finds the window, going
 * through `heldKey` and `open` when the key has none, and `count` decides on the line. Windows are
 * linked in opening order, so `ended` takes finished ones from the old end, and `summaryLines`
 * words their counts. `open` and `forget` must mirror each other, as both keep the origin counts,
 * address tree and list in step with the table.
 */
#include "core/logging/RepeatedLogLimiter.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <algorithm>

namespace ov {

RepeatedLogLimiter& RepeatedLogLimiter::operator=(RepeatedLogLimiter&& other) noexcept {
    settings_ = other.settings_;
    // The list links and `oldest_`/`newest_` are plain pointers to entries, so the table has to
    // keep its entries at the same address when it is moved or grows.
    windows_ = std::move(other.windows_);
    oldest_ = std::exchange(other.oldest_, nullptr);
    newest_ = std::exchange(other.newest_, nullptr);
    opened_ = other.opened_;
    // The counts name the moved windows; the other keeps ours, emptied, for a table of its own.
    std::swap(strangers_, other.strangers_);
    other.strangers_->clear();
    endedEarly_ = std::move(other.endedEarly_);
    nextEnd_ = std::exchange(other.nextEnd_, std::nullopt);
    originKeys_ = std::move(other.originKeys_);
    other.windows_.clear();
    other.endedEarly_.clear();
    other.originKeys_.clear();
    return *this;
}

// Chooses the key a new window is opened under: the origin's count key once its share is spent,
// else the key itself while there is room or a place can be taken, else the shared empty key.
LogRepeatKey RepeatedLogLimiter::heldKey(const LogRepeatKey& key, MonotonicInstant now) {
    const bool counted = !key.own && !key.origin.empty() &&
                         (settings_.computersPerOrigin > 0 || settings_.keysPerOrigin > 0);
    if (counted) {
        if (const auto held = originKeys_.find(key.origin); held != originKeys_.end()) {
            const bool newComputer = !held->second.computers.contains(key.source);
            const std::size_t computers = computersOf(key);
            const bool computersSpent = computers > 0 && held->second.computers.size() >= computers;
            const bool keysSpent = settings_.keysPerOrigin > 0 && held->second.keys >= settings_.keysPerOrigin;
            // A computer already counted may still open further kinds until the origin's keys are
            // spent; a new one is also stopped by the limit on computers. A limit of 0 sets no
            // bound.
            if ((newComputer && computersSpent) || keysSpent) {
                LogRepeatKey count{{}, key.origin, key.origin};
                count.newcomer = key.newcomer;
                return count;
            }
        }
    }
    // The size includes windows of the person's own computers: with a capacity of 100 and 20
    // reserved, others find no free room once 80 windows of any sort are open.
    const std::size_t room = key.own ? settings_.capacity : settings_.capacity - settings_.reservedForOwn;
    if (windows_.size() < room) {
        return key;
    }
    // A stranger that says where it is may take another stranger's place, fairly along the tree
    // (while the windows ended so are asked for: they wait in a list no longer than the table).
    if (!key.own && key.from && key.from->isAddress() && endedEarly_.size() < settings_.capacity) {
        if (const auto displaced = strangers_->displacedBy(*key.from, settings_.keysKeptPerAddress)) {
            endEarly(entryOf(*displaced), now);
            return key;
        }
    }
    // Beyond the capacity, every further key shares the one with no kind and no source (one more
    // window at most).
    return LogRepeatKey{};
}

bool RepeatedLogLimiter::admits(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now) {
    // Keys compare by kind and source only, so a line with another origin joins the window already
    // open, which stays charged as it was when opened.
    auto found = windows_.find(key);
    if (found == windows_.end()) {
        LogRepeatKey held = heldKey(key, now);
        // The second search is needed because `held` may be a shared key that already has a
        // window, and `heldKey` may have removed an entry.
        found = windows_.find(held);
        if (found == windows_.end()) {
            // An origin's count key writes nothing: its origin has written all its keys may.
            const std::int64_t written = isOriginCount(held) ? settings_.burst : 0;
            return count(open(std::move(held), written, now).second, entry);
        }
    }
    return count(found->second, entry);
}

bool RepeatedLogLimiter::count(Window& window, const LogEntry& entry) {
    // With a burst of 3, lines one to three pass; the fourth is kept as `latest` with `leftOut` at
    // 1, and the fifth replaces it and makes that 2.
    if (window.written < settings_.burst) {
        ++window.written;
        return true;
    }
    window.leftOut = addingSaturating(window.leftOut, std::int64_t{1});
    window.latest = entry;
    return false;
}

// The caller must have found no window for `held`: an existing entry would be linked and counted
// twice.
RepeatedLogLimiter::Entry& RepeatedLogLimiter::open(LogRepeatKey held, std::int64_t written, MonotonicInstant now) {
    if (!held.own && !held.origin.empty() && !isOriginCount(held)) {
        auto& origin = originKeys_[held.origin];
        ++origin.computers[held.source];
        ++origin.keys;
    }
    // Worked out before `held` is moved into the table, after which its fields can't be relied on.
    const bool onTree = !held.own && held.from && held.from->isAddress() && !held.kind.empty();
    Entry& opened = *windows_.emplace(std::move(held), Window{now, written, 0, std::nullopt}).first;
    opened.second.older = newest_;
    (newest_ != nullptr ? newest_->second.newer : oldest_) = &opened;
    newest_ = &opened;
    if (onTree) {
        opened.second.onTree = true;
        strangers_->add(holderOf(opened), *opened.first.from, opened_);
    }
    ++opened_;
    // An earlier end already set stays, since a window opened later doesn't end before it.
    if (!nextEnd_) {
        nextEnd_ = now + settings_.window;
    }
    return opened;
}

void RepeatedLogLimiter::forget(Entry& entry) {
    auto& [key, window] = entry;
    // The same condition as in `open`, so that what was added for this key is taken off exactly
    // once.
    if (!key.own && !key.origin.empty() && !isOriginCount(key)) {
        if (const auto held = originKeys_.find(key.origin); held != originKeys_.end()) {
            auto& origin = held->second;
            --origin.keys;
            if (const auto computer = origin.computers.find(key.source);
                computer != origin.computers.end() && --computer->second == 0) {
                origin.computers.erase(computer);
            }
            if (origin.keys == 0) {
                originKeys_.erase(held);
            }
        }
    }
    if (window.onTree) {
        strangers_->remove(holderOf(entry));
    }
    (window.older != nullptr ? window.older->second.newer : oldest_) = window.newer;
    (window.newer != nullptr ? window.newer->second.older : newest_) = window.older;
    // Comes last: `key` and `window` refer into the entry, which is gone after this.
    windows_.erase(windows_.find(key));
}

void RepeatedLogLimiter::endEarly(Entry& entry, MonotonicInstant now) {
    auto& [key, window] = entry;
    if (window.leftOut > 0 && window.latest) {
        // The key is copied because `forget` still reads it; the latest line can be moved out, as
        // nothing needs it again.
        endedEarly_.push_back(Summary{key, std::move(*window.latest), window.leftOut});
        // Brings the next end forward to now, so the waiting summary is due at once instead of
        // when the oldest window ends.
        nextEnd_ = nextEnd_ ? std::min(*nextEnd_, now) : now;
    }
    forget(entry);
}

std::vector<RepeatedLogLimiter::Summary> RepeatedLogLimiter::ended(MonotonicInstant now) {
    // Emptying this list also lets strangers displace each other again once it had filled up.
    std::vector<Summary> summaries = std::exchange(endedEarly_, {});
    // With a window of 60 s and entries opened at 0 s and 30 s, a call at 60 s ends the first,
    // stops at the second and sets the next end to 90 s.
    while (oldest_ != nullptr && !(now - oldest_->second.opened < settings_.window)) {
        auto& [key, window] = *oldest_;
        if (window.leftOut > 0 && window.latest) {
            summaries.push_back(Summary{key, std::move(*window.latest), window.leftOut});
        }
        forget(*oldest_);
    }
    if (oldest_ == nullptr) {
        nextEnd_.reset();
    } else {
        nextEnd_ = oldest_->second.opened + settings_.window;
    }
    return summaries;
}

std::vector<LogEntry> RepeatedLogLimiter::summaryLines(const Summary& summary) const {
    // A single line left out is written itself, as a count line would only add a second line.
    if (summary.leftOut <= 1) {
        return {summary.latest};
    }
    const std::string window = settings_.window == TimeSpan::minutes(std::int64_t{1})
                                   ? std::string("minute")
                                   : fmt::format("{:g} s", settings_.window.seconds());
    if (isOriginCount(summary.key)) {
        // It stands for every line of its origin's computers that found no key of their own.
        return {LogEntry{summary.latest.level, summary.latest.category,
                         fmt::format("{} lines from {}, whichever computers they named, were left out in the last {}: "
                                     "it had opened the repeat keys one source may (for {} computers at most); the latest "
                                     "of them follows",
                                     summary.leftOut, summary.key.origin, window, computersOf(summary.key))},
                summary.latest};
    }
    // The key with no kind and no source is the one every key beyond the capacity shares.
    const std::string kind =
        summary.key.kind.empty() ? std::string("of other kinds") : fmt::format("of the kind \"{}\"", summary.key.kind);
    const std::string source =
        summary.key.source.empty() ? std::string("from other sources") : "from " + summary.key.source;
    // The count takes the level and category of the latest line, so a filter on either treats the
    // two alike.
    LogEntry count{summary.latest.level, summary.latest.category,
                   fmt::format("{} lines {} {} were left out in the last {}; the latest of them follows",
                               summary.leftOut, kind, source, window)};
    return {std::move(count), summary.latest};
}

} // namespace ov
