#pragma once

#include "core/common/EnumTokens.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace ov {

/// What the picture flow should do after a recovery event: send a picture request now, and when to
/// call `checkDue` again (none: no check needed).
struct PictureRequestDecision {
    bool sendsRequest = false;
    std::optional<TimeSpan> checkAfter;

    static constexpr PictureRequestDecision idle() noexcept { return {}; }
    bool operator==(const PictureRequestDecision&) const = default;
};

enum class FrameAcceptance { present, drop };
template <>
struct EnumTokens<FrameAcceptance> {
    static constexpr std::array<std::string_view, 2> tokens{"present", "drop"};
};

/// Decides when the display asks a computer for a stand-alone picture (never more than once per
/// `requestInterval`, whatever asked), which frames to drop until one arrives, and when to look
/// again. A new connection gets one interval of grace to send a stand-alone frame by itself.
struct DisplayPictureRecovery {
    static constexpr TimeSpan requestInterval = TimeSpan::seconds(std::int64_t{1});

    bool isAwaitingStandAloneFrame = false;
    bool owesOverlayPicture = false;
    std::optional<MonotonicInstant> lastRequestAt;
    std::optional<MonotonicInstant> connectionGraceEndsAt;

    PictureRequestDecision connectionStarted(MonotonicInstant now);
    PictureRequestDecision layerFlushed(MonotonicInstant now);
    PictureRequestDecision overlayReset(MonotonicInstant now);
    PictureRequestDecision checkDue(MonotonicInstant now);
    FrameAcceptance frameArrived(bool standsAlone);

    bool operator==(const DisplayPictureRecovery&) const = default;

private:
    PictureRequestDecision requestIfAllowed(MonotonicInstant now);
};

} // namespace ov

template <>
struct std::hash<ov::DisplayPictureRecovery> {
    std::size_t operator()(const ov::DisplayPictureRecovery& recovery) const noexcept;
};
