#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <utility>

namespace ov {

/// What the owner of a rebuild coordinator does next: arm its quiet-period timer, rebuild with a
/// value, or nothing.
template <class Value>
struct RebuildStep {
    enum class Kind { settle, rebuild, nothing };
    Kind kind = Kind::nothing;
    MonotonicInstant at;         ///< `settle` only
    std::optional<Value> value;  ///< `rebuild` only

    static RebuildStep settle(MonotonicInstant at) { return {Kind::settle, at, std::nullopt}; }
    static RebuildStep rebuild(Value value) { return {Kind::rebuild, {}, std::move(value)}; }
    static RebuildStep nothing() { return {}; }

    friend bool operator==(const RebuildStep& a, const RebuildStep& b) {
        return a.kind == b.kind && (a.kind != Kind::settle || a.at == b.at) && a.value == b.value;
    }
};

/// Turns a burst of input changes into one rebuild: it waits until the inputs were still for 0.3 s,
/// keeps at most one rebuild in flight, starts the next as soon as that one finished when the
/// inputs moved on, and does not retry refused inputs until they change. Owns no timer: every
/// operation answers the step its owner performs.
template <class Value>
class RebuildCoordinator {
public:
    static constexpr TimeSpan quietPeriod = TimeSpan::milliseconds(300L);

    /// A rebuild started outside the coordinator's own decision.
    void begin(Value value) {
        latest_ = value;
        inFlight_ = std::move(value);
        settlesAt_.reset();
    }

    RebuildStep<Value> observe(const Value& value, MonotonicInstant now) {
        if (latest_ == value) {
            return RebuildStep<Value>::nothing();
        }
        latest_ = value;
        if (refused_ != value) {
            refused_.reset(); // a refusal only blocks the inputs it was made for
        }
        if (inFlight_ ? *inFlight_ == value : applied_ == value) {
            return RebuildStep<Value>::nothing();
        }
        settlesAt_ = now + quietPeriod;
        return RebuildStep<Value>::settle(*settlesAt_);
    }

    /// The quiet period is over.
    RebuildStep<Value> settle(MonotonicInstant) {
        settlesAt_.reset();
        return startIfNeeded();
    }

    RebuildStep<Value> finish(bool succeeded, MonotonicInstant now) {
        if (!inFlight_) {
            return RebuildStep<Value>::nothing();
        }
        Value finished = std::move(*inFlight_);
        inFlight_.reset();
        if (succeeded) {
            applied_ = std::move(finished);
            refused_.reset();
        } else {
            refused_ = std::move(finished);
        }
        if (!settlesAt_ || now >= *settlesAt_) {
            settlesAt_.reset();
            return startIfNeeded();
        }
        return RebuildStep<Value>::nothing(); // the armed timer starts the next rebuild
    }

    /// Forgets the rebuild in flight without counting it as applied or refused.
    void abandonInFlight() noexcept { inFlight_.reset(); }
    void reset() { *this = RebuildCoordinator(); }

    bool isRebuilding() const noexcept { return inFlight_.has_value(); }
    bool hasPendingChange() const {
        if (!latest_) {
            return false;
        }
        return inFlight_ ? latest_ != inFlight_ : latest_ != applied_;
    }

    const std::optional<Value>& latest() const noexcept { return latest_; }
    const std::optional<Value>& applied() const noexcept { return applied_; }
    const std::optional<Value>& inFlight() const noexcept { return inFlight_; }
    const std::optional<Value>& refused() const noexcept { return refused_; }
    const std::optional<MonotonicInstant>& settlesAt() const noexcept { return settlesAt_; }

    friend bool operator==(const RebuildCoordinator&, const RebuildCoordinator&) = default;

private:
    RebuildStep<Value> startIfNeeded() {
        if (inFlight_ || !latest_ || latest_ == applied_ || latest_ == refused_) {
            return RebuildStep<Value>::nothing();
        }
        inFlight_ = latest_;
        return RebuildStep<Value>::rebuild(*latest_);
    }

    std::optional<Value> latest_;
    std::optional<Value> applied_;
    std::optional<Value> inFlight_;
    std::optional<Value> refused_;
    std::optional<MonotonicInstant> settlesAt_;
};

} // namespace ov

template <class Value>
struct std::hash<ov::RebuildCoordinator<Value>> {
    std::size_t operator()(const ov::RebuildCoordinator<Value>& c) const noexcept {
        return ov::hashValues(c.latest(), c.applied(), c.inFlight(), c.refused(), c.settlesAt());
    }
};
