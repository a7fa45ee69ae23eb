#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// Paces a value sent to a peer: at most one send per 50 ms with the newest value winning, and
/// the chosen value shown for 1 s in place of reports that may still carry an older one.
template <typename Value>
class AdjustmentPacing {
public:
    static constexpr TimeSpan sendInterval = TimeSpan::milliseconds(50L);
    static constexpr TimeSpan echoHold = TimeSpan::seconds(1L);

    /// The value to send now, or nothing when it waits for its slot (replacing an older waiting one).
    std::optional<Value> choose(const Value& value, MonotonicInstant now) {
        chosen_ = value;
        chosenAt_ = now;
        if (!lastSentAt_ || now >= *lastSentAt_ + sendInterval) {
            unsent_.reset();
            lastSentAt_ = now;
            return value;
        }
        unsent_ = value;
        return std::nullopt;
    }

    /// The waiting value once its slot has come.
    std::optional<Value> sendDue(MonotonicInstant now) {
        const auto slot = nextSendSlot();
        if (!slot || now < *slot) {
            return std::nullopt;
        }
        std::optional<Value> due = std::move(unsent_);
        unsent_.reset();
        lastSentAt_ = now;
        return due;
    }

    Value shown(const Value& reported, MonotonicInstant now) const {
        return chosen_ && chosenAt_ && now < *chosenAt_ + echoHold ? *chosen_ : reported;
    }

    bool isSettled(MonotonicInstant now) const noexcept {
        return !unsent_ && (!chosenAt_ || now >= *chosenAt_ + echoHold);
    }

    std::optional<MonotonicInstant> nextWake() const noexcept {
        if (const auto slot = nextSendSlot()) {
            return slot;
        }
        return chosenAt_ ? std::optional(*chosenAt_ + echoHold) : std::nullopt;
    }

    const std::optional<Value>& chosen() const noexcept { return chosen_; }
    const std::optional<MonotonicInstant>& chosenAt() const noexcept { return chosenAt_; }
    bool hasWaiting() const noexcept { return unsent_.has_value(); }
    std::optional<MonotonicInstant> nextSendSlot() const noexcept {
        return unsent_ && lastSentAt_ ? std::optional(*lastSentAt_ + sendInterval) : std::nullopt;
    }

    friend bool operator==(const AdjustmentPacing&, const AdjustmentPacing&) = default;

private:
    std::optional<Value> chosen_;
    std::optional<MonotonicInstant> chosenAt_;
    std::optional<MonotonicInstant> lastSentAt_;
    std::optional<Value> unsent_;
};

} // namespace ov
