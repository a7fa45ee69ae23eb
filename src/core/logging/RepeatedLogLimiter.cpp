#include "core/logging/RepeatedLogLimiter.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

namespace ov {

LogRepeatKey RepeatedLogLimiter::heldKey(const LogRepeatKey& key) const {
    const bool counted = !key.own && !key.origin.empty() &&
                         (settings_.computersPerOrigin > 0 || settings_.keysPerOrigin > 0);
    if (counted) {
        if (const auto held = originKeys_.find(key.origin); held != originKeys_.end()) {
            const bool newComputer = !held->second.computers.contains(key.source);
            const bool computersSpent = settings_.computersPerOrigin > 0 &&
                                        held->second.computers.size() >= settings_.computersPerOrigin;
            const bool keysSpent = settings_.keysPerOrigin > 0 && held->second.keys >= settings_.keysPerOrigin;
            if ((newComputer && computersSpent) || keysSpent) {
                return LogRepeatKey{{}, key.origin, key.origin};
            }
        }
    }
    const std::size_t room = key.own ? settings_.capacity : settings_.capacity - settings_.reservedForOwn;
    if (windows_.size() < room) {
        return key;
    }
    // Beyond the capacity, every further key shares the one with no kind and no source (one more
    // window at most).
    return LogRepeatKey{};
}

bool RepeatedLogLimiter::admits(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now) {
    auto found = windows_.find(key);
    if (found == windows_.end()) {
        LogRepeatKey held = heldKey(key);
        found = windows_.find(held);
        if (found == windows_.end()) {
            // An origin's count key writes nothing: its origin has written all its keys may.
            const std::int64_t written = isOriginCount(held) ? settings_.burst : 0;
            if (!held.own && !held.origin.empty() && !isOriginCount(held)) {
                auto& origin = originKeys_[held.origin];
                ++origin.computers[held.source];
                ++origin.keys;
            }
            found = windows_.emplace(std::move(held), Window{now, written, 0, std::nullopt}).first;
            openOrder_.push_back(&*found);
            if (!nextEnd_) {
                nextEnd_ = now + settings_.window;
            }
        }
    }
    Window& window = found->second;
    if (window.written < settings_.burst) {
        ++window.written;
        return true;
    }
    window.leftOut = addingSaturating(window.leftOut, std::int64_t{1});
    window.latest = entry;
    return false;
}

std::vector<RepeatedLogLimiter::Summary> RepeatedLogLimiter::ended(MonotonicInstant now) {
    std::vector<Summary> summaries;
    while (!openOrder_.empty() && !(now - openOrder_.front()->second.opened < settings_.window)) {
        auto& [key, window] = *openOrder_.front();
        if (window.leftOut > 0 && window.latest) {
            summaries.push_back(Summary{key, std::move(*window.latest), window.leftOut});
        }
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
        const auto node = windows_.find(key);
        openOrder_.pop_front();
        windows_.erase(node);
    }
    if (openOrder_.empty()) {
        nextEnd_.reset();
    } else {
        nextEnd_ = openOrder_.front()->second.opened + settings_.window;
    }
    return summaries;
}

std::vector<LogEntry> RepeatedLogLimiter::summaryLines(const Summary& summary) const {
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
                                     summary.leftOut, summary.key.origin, window, settings_.computersPerOrigin)},
                summary.latest};
    }
    // The key with no kind and no source is the one every key beyond the capacity shares.
    const std::string kind =
        summary.key.kind.empty() ? std::string("of other kinds") : fmt::format("of the kind \"{}\"", summary.key.kind);
    const std::string source =
        summary.key.source.empty() ? std::string("from other sources") : "from " + summary.key.source;
    LogEntry count{summary.latest.level, summary.latest.category,
                   fmt::format("{} lines {} {} were left out in the last {}; the latest of them follows",
                               summary.leftOut, kind, source, window)};
    return {std::move(count), summary.latest};
}

} // namespace ov
