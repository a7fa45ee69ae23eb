#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/session/EffectTag.h"

#include <array>
#include <optional>
#include <vector>

namespace ov {

/// Per timer, the tag of its current arming. A firing counts only when it brings back exactly that
/// tag; re-arming, disarming or a previous firing makes every older firing stale. Fixed storage, one
/// slot per timer case.
template <TokenEnum Timer>
class TimerBook {
public:
    static constexpr std::size_t timerCount = EnumTokens<Timer>::tokens.size();

    void arm(Timer timer, EffectTag tag) noexcept { slot(timer) = tag; }
    bool disarm(Timer timer) noexcept {
        const bool wasArmed = slot(timer).has_value();
        slot(timer).reset();
        return wasArmed;
    }
    bool fire(Timer timer, EffectTag tag) noexcept {
        if (slot(timer) != tag) {
            return false;
        }
        slot(timer).reset();
        return true;
    }
    bool isArmed(Timer timer) const noexcept { return armed_[index(timer)].has_value(); }
    std::optional<EffectTag> tag(Timer timer) const noexcept { return armed_[index(timer)]; }
    /// The armed timers in declaration order.
    std::vector<Timer> armedTimers() const {
        std::vector<Timer> timers;
        for (const Timer timer : allCases<Timer>()) {
            if (isArmed(timer)) {
                timers.push_back(timer);
            }
        }
        return timers;
    }

    const std::array<std::optional<EffectTag>, timerCount>& slots() const noexcept { return armed_; }

    friend bool operator==(const TimerBook&, const TimerBook&) = default;

private:
    static constexpr std::size_t index(Timer timer) noexcept { return static_cast<std::size_t>(timer); }
    std::optional<EffectTag>& slot(Timer timer) noexcept { return armed_[index(timer)]; }

    std::array<std::optional<EffectTag>, timerCount> armed_{};
};

} // namespace ov

template <ov::TokenEnum Timer>
struct std::hash<ov::TimerBook<Timer>> {
    std::size_t operator()(const ov::TimerBook<Timer>& book) const noexcept {
        std::size_t seed = 0;
        for (const auto& slot : book.slots()) {
            ov::hashCombine(seed, std::hash<std::optional<ov::EffectTag>>{}(slot));
        }
        return seed;
    }
};
