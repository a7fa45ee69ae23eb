#pragma once

#include "core/common/HashCombine.h"
#include "core/settings/ListeningPort.h" // ConnectionAdmission
#include "core/time/MonotonicInstant.h"
#include "core/time/Saturating.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ov {

struct UnprovenConnectionLimits {
    UnprovenConnectionLimits() = delete;

    static constexpr TimeSpan proofDeadline = TimeSpan::seconds(5L);
    static constexpr int failuresBeforeDelay = 3;
    static constexpr TimeSpan firstDelay = TimeSpan::seconds(1L);
    static constexpr TimeSpan longestDelay = TimeSpan::seconds(30L);
    static constexpr TimeSpan forgottenAfter = TimeSpan::seconds(60L);
    static constexpr TimeSpan trustedAfterProof = TimeSpan::seconds(300L);
    static constexpr std::size_t trackedSources = 64;

    /// None below three failures; then 1 s doubling per failure, capped at 30 s.
    static constexpr std::optional<TimeSpan> delay(std::int64_t afterFailures) noexcept {
        if (afterFailures < failuresBeforeDelay) {
            return std::nullopt;
        }
        TimeSpan delay = firstDelay;
        for (std::int64_t doubling = failuresBeforeDelay; doubling < afterFailures; ++doubling) {
            if (delay * 2 > longestDelay) {
                return longestDelay;
            }
            delay = delay * 2;
        }
        return delay;
    }
};

/// How an unproven connection ended; only silence until the proof deadline counts against a source.
enum class UnprovenEnding { silentUntilProofDeadline, closedWithoutData, declined };

/// Per source (remote host), the connections that never proved themselves. From the third such
/// failure the source is refused for 1 s, doubling up to 30 s; it is forgotten 60 s after its last
/// failure and not penalised for 300 s after a proof. Bounded at 64 sources: the one recorded
/// longest ago goes first, so a flood of sources cannot grow the table.
template <typename Source>
class UnprovenConnectionBackoff {
public:
    using Limits = UnprovenConnectionLimits;

    struct Entry {
        Source source;
        std::int64_t failures = 0;
        std::optional<MonotonicInstant> lastFailureAt;
        std::optional<MonotonicInstant> refusedUntil;
        std::optional<MonotonicInstant> provenAt;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::size_t trackedSourceCount() const noexcept { return entries_.size(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }

    ConnectionAdmission admission(const Source& source, MonotonicInstant now) const {
        const auto found = find(source);
        if (found == entries_.end() || isForgotten(*found, now) || isTrusted(*found, now)) {
            return ConnectionAdmission::admit();
        }
        if (found->refusedUntil && now < *found->refusedUntil) {
            return ConnectionAdmission::refuse(*found->refusedUntil);
        }
        return ConnectionAdmission::admit();
    }

    void recordUnproven(const Source& source, UnprovenEnding ending, MonotonicInstant now) {
        if (ending != UnprovenEnding::silentUntilProofDeadline) {
            return;
        }
        Entry entry = take(source, now);
        if (!isTrusted(entry, now)) {
            entry.failures = addingSaturating(entry.failures, std::int64_t{1});
            entry.lastFailureAt = now;
            const auto delay = Limits::delay(entry.failures);
            entry.refusedUntil = delay ? std::optional<MonotonicInstant>(now + *delay) : std::nullopt;
        }
        entries_.push_back(std::move(entry));
    }

    void recordProven(const Source& source, std::optional<MonotonicInstant> at) {
        if (!at) {
            if (const auto found = find(source); found != entries_.end()) {
                entries_.erase(found);
            }
            return;
        }
        Entry entry = take(source, *at);
        entry.failures = 0;
        entry.lastFailureAt.reset();
        entry.refusedUntil.reset();
        entry.provenAt = at;
        entries_.push_back(std::move(entry));
    }

    void forgetAll() noexcept { entries_.clear(); }

    friend bool operator==(const UnprovenConnectionBackoff&, const UnprovenConnectionBackoff&) = default;

private:
    auto find(const Source& source) const {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.source == source; });
    }
    static bool isTrusted(const Entry& entry, MonotonicInstant now) noexcept {
        return entry.provenAt && (*entry.provenAt > now || now - *entry.provenAt < Limits::trustedAfterProof);
    }
    static bool isForgotten(const Entry& entry, MonotonicInstant now) noexcept {
        if (isTrusted(entry, now)) {
            return false;
        }
        if (!entry.lastFailureAt) {
            return true;
        }
        return *entry.lastFailureAt <= now && now - *entry.lastFailureAt >= Limits::forgottenAfter;
    }
    Entry take(const Source& source, MonotonicInstant now) {
        std::erase_if(entries_, [&](const Entry& e) { return isForgotten(e, now); });
        if (const auto found = find(source); found != entries_.end()) {
            Entry entry = *found;
            entries_.erase(found);
            return entry;
        }
        if (entries_.size() >= Limits::trackedSources) {
            entries_.erase(entries_.begin());
        }
        return Entry{source};
    }

    std::vector<Entry> entries_;
};

} // namespace ov
