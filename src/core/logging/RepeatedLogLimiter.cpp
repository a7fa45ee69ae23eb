#include "core/logging/RepeatedLogLimiter.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <algorithm>

namespace ov {

bool RepeatedLogLimiter::admits(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now) {
    auto found = windows_.find(key);
    if (found == windows_.end()) {
        // Beyond the capacity, every further key shares the one with no kind and no source (one
        // more window at most).
        const LogRepeatKey shared{};
        const LogRepeatKey& held = windows_.size() < settings_.capacity ? key : shared;
        found = windows_.find(held);
        if (found == windows_.end()) {
            found = windows_.emplace(held, Window{now, opened_++, 0, 0, std::nullopt}).first;
            if (!nextEnd_ || now + settings_.window < *nextEnd_) {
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
    std::vector<std::pair<std::uint64_t, Summary>> passed;
    if (!nextEnd_ || now < *nextEnd_) {
        return {};
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (now - it->second.opened < settings_.window) {
            ++it;
            continue;
        }
        if (it->second.leftOut > 0 && it->second.latest) {
            passed.emplace_back(it->second.order, Summary{it->first, std::move(*it->second.latest), it->second.leftOut});
        }
        it = windows_.erase(it);
    }
    recomputeNextEnd();
    std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Summary> summaries;
    summaries.reserve(passed.size());
    for (auto& [order, summary] : passed) {
        summaries.push_back(std::move(summary));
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

void RepeatedLogLimiter::recomputeNextEnd() noexcept {
    nextEnd_.reset();
    for (const auto& [key, window] : windows_) {
        const MonotonicInstant end = window.opened + settings_.window;
        if (!nextEnd_ || end < *nextEnd_) {
            nextEnd_ = end;
        }
    }
}

} // namespace ov
