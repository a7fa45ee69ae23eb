/*
 * Keeps the optional instants of one frame's stages, reachable as named fields or by stage value.
 * Access by stage goes through a table of member pointers indexed by the enumerator's number, and
 * the hash walks the stages the same way. The enumerators, the token list and the pointer table
 * therefore have to stay in one order and of one length.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// The stages of a picture frame from the computer's desktop to this machine's panel. The first six
/// are stamped by the computer's clock, the last four by the display's.
enum class FrameStage {
    // The order carries meaning beyond the tables: stampingRole treats firstByte and everything
    // after it as stamped by the display, so a new stage must go on the correct side of it.
    composited, captured, admitted, packed, sendStarted, sendFinished, firstByte, lastByte, enqueued, estimatedRefresh
};

template <>
struct EnumTokens<FrameStage> {
    // The size of this list also sets how many stages the hash of the stamps visits.
    static constexpr std::array<std::string_view, 10> tokens{"composited", "captured", "admitted", "packed",
                                                             "sendStarted", "sendFinished", "firstByte",
                                                             "lastByte", "enqueued", "estimatedRefresh"};
};

/// The instant of each stage of one frame that is known so far.
struct FrameStageStamps {
    std::optional<MonotonicInstant> composited;
    std::optional<MonotonicInstant> captured;
    std::optional<MonotonicInstant> admitted;
    std::optional<MonotonicInstant> packed;
    std::optional<MonotonicInstant> sendStarted;
    std::optional<MonotonicInstant> sendFinished;
    // From here on the stamps are on the display's clock; subtracting one of the fields above from
    // them needs the clock offset first.
    std::optional<MonotonicInstant> firstByte;
    std::optional<MonotonicInstant> lastByte;
    std::optional<MonotonicInstant> enqueued;
    std::optional<MonotonicInstant> estimatedRefresh;

    // Returns the field itself, so assigning through it sets or clears the stamp.
    std::optional<MonotonicInstant>& operator[](FrameStage stage) noexcept { return this->*member(stage); }
    const std::optional<MonotonicInstant>& operator[](FrameStage stage) const noexcept { return this->*member(stage); }

    friend bool operator==(const FrameStageStamps&, const FrameStageStamps&) = default;

private:
    using Member = std::optional<MonotonicInstant> FrameStageStamps::*;
    static Member member(FrameStage stage) noexcept {
        static constexpr std::array<Member, 10> members{
            &FrameStageStamps::composited, &FrameStageStamps::captured,  &FrameStageStamps::admitted,
            &FrameStageStamps::packed,     &FrameStageStamps::sendStarted, &FrameStageStamps::sendFinished,
            &FrameStageStamps::firstByte,  &FrameStageStamps::lastByte,  &FrameStageStamps::enqueued,
            &FrameStageStamps::estimatedRefresh};
        const auto index = static_cast<std::size_t>(stage);
        // A value outside the enumeration falls back to the last entry instead of reading past the
        // table: 12 gives index 9, estimatedRefresh. The unsigned cast turns a negative value into
        // a huge one, so a single comparison covers both directions.
        return members[index < members.size() ? index : members.size() - 1];
    }
};

} // namespace ov

template <>
struct std::hash<ov::FrameStage> : ov::TokenHash<ov::FrameStage> {};
template <>
struct std::hash<ov::FrameStageStamps> {
    std::size_t operator()(const ov::FrameStageStamps& s) const noexcept {
        std::size_t seed = 0;
        for (std::size_t i = 0; i < ov::EnumTokens<ov::FrameStage>::tokens.size(); ++i) {
            const auto& stamp = s[static_cast<ov::FrameStage>(i)];
            // An absent stamp feeds 0, and the added 1 keeps a stamp at 0 ns distinct from it.
            seed = ov::hashValues(seed, stamp ? stamp->nanoseconds() + 1 : 0);
        }
        return seed;
    }
};
