#pragma once

#include "core/common/HashCombine.h"
#include "core/peer/StrangerShares.h"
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
    /// Addresses recorded at once. Four times the 64 connections that may wait unproven at once, so
    /// that every address a flood is using can be held in back-off with room for the ones just
    /// starting to fail; an entry is a few dozen bytes and is found by a scan per connection, so
    /// 256 of them cost about 16 KB and no noticeable time.
    static constexpr std::size_t trackedAddresses = StrangerShares::backOffAddresses;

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

/// Per address (`Source`: the listener's remote address, never its network), the connections that
/// never proved themselves. From the third such failure the address is refused for 1 s, doubling up
/// to 30 s; it is forgotten 60 s after its last failure and not penalised for 300 s after a proof.
/// Only the address that failed is ever refused: the other addresses of its network are admitted,
/// and the room for unproven connections, not this table, holds a host that rotates addresses.
/// Bounded at 256 addresses. An address in back-off (one that has failed often enough to be refused
/// and is not forgotten yet) is never pushed out by new failing addresses: room is made by dropping
/// the entry recorded longest ago that is not in back-off, and when every entry is in back-off a new
/// address is not recorded until one is forgotten.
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
        auto taken = take(source, now);
        if (!taken) {
            return;
        }
        Entry entry = std::move(*taken);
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
        auto taken = take(source, *at);
        if (!taken) {
            return;
        }
        Entry entry = std::move(*taken);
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
    static bool isInBackOff(const Entry& entry) noexcept { return entry.failures >= Limits::failuresBeforeDelay; }
    /// The entry of `source`, taken out of the table to be put back as the most recent; none when
    /// the table is full of addresses in back-off.
    std::optional<Entry> take(const Source& source, MonotonicInstant now) {
        std::erase_if(entries_, [&](const Entry& e) { return isForgotten(e, now); });
        if (const auto found = find(source); found != entries_.end()) {
            Entry entry = *found;
            entries_.erase(found);
            return entry;
        }
        if (entries_.size() >= Limits::trackedAddresses) {
            const auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !isInBackOff(e); });
            if (oldest == entries_.end()) {
                return std::nullopt;
            }
            entries_.erase(oldest);
        }
        return Entry{source};
    }

    std::vector<Entry> entries_;
};

} // namespace ov
