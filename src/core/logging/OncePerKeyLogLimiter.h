#pragma once

#include "core/common/HashCombine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

namespace ov {

/// What the owner of a once-per-key limiter writes for one occurrence.
enum class OncePerKeyLogDecision : std::uint8_t {
    report,            ///< first occurrence of this key: write it
    reportSuppression, ///< the limiter is full: write the one line saying further keys go unlogged
    suppress,          ///< write nothing
};

/// Logs the first occurrence of each key (an unknown message kind, a refused field) and nothing
/// after, for up to `capacity` distinct keys; then one note, then silence until `reset()`. Keys are
/// never evicted, so the memory it holds is bounded by the capacity whatever a peer sends.
/// A plain value: the owner serialises access.
template <typename Key, typename Hash = std::hash<Key>, typename KeyEqual = std::equal_to<Key>>
class OncePerKeyLogLimiter {
public:
    using Decision = OncePerKeyLogDecision;
    static constexpr std::int64_t defaultCapacity = 16;

    /// A capacity below 1 is stored as 0.
    explicit OncePerKeyLogLimiter(std::int64_t capacity = defaultCapacity) : capacity_(capacity < 1 ? 0 : capacity) {}

    Decision decide(const Key& key) {
        if (reportedKeys_.contains(key)) {
            return Decision::suppress;
        }
        if (static_cast<std::int64_t>(reportedKeys_.size()) < capacity_) {
            reportedKeys_.insert(key);
            return Decision::report;
        }
        if (!hasReportedSuppression_) {
            hasReportedSuppression_ = true;
            return Decision::reportSuppression;
        }
        return Decision::suppress;
    }

    /// Forgets every key and the suppression note; the capacity stays.
    void reset() {
        reportedKeys_.clear();
        hasReportedSuppression_ = false;
    }

    std::int64_t capacity() const noexcept { return capacity_; }
    const std::unordered_set<Key, Hash, KeyEqual>& reportedKeys() const noexcept { return reportedKeys_; }
    bool hasReportedSuppression() const noexcept { return hasReportedSuppression_; }

    bool operator==(const OncePerKeyLogLimiter&) const = default;

private:
    std::int64_t capacity_;
    std::unordered_set<Key, Hash, KeyEqual> reportedKeys_;
    bool hasReportedSuppression_ = false;
};

} // namespace ov

template <typename Key, typename Hash, typename KeyEqual>
struct std::hash<ov::OncePerKeyLogLimiter<Key, Hash, KeyEqual>> {
    std::size_t operator()(const ov::OncePerKeyLogLimiter<Key, Hash, KeyEqual>& limiter) const {
        // The set has no order, so its members are combined by a commutative sum.
        std::size_t keys = 0;
        for (const Key& key : limiter.reportedKeys()) {
            std::size_t mixed = 0;
            ov::hashCombine(mixed, Hash{}(key));
            keys += mixed;
        }
        std::size_t seed = ov::hashValues(limiter.capacity());
        ov::hashCombine(seed, keys);
        ov::hashCombine(seed, std::hash<bool>{}(limiter.hasReportedSuppression()));
        return seed;
    }
};
