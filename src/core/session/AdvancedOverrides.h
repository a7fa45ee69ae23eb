#pragma once

#include "core/link/LinkKind.h"
#include "core/settings/SettingValueTypes.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"

#include <optional>

namespace ov {

/// The display's advanced settings as they override a running stream's encoding; the display
/// pushes them to every running session.
struct AdvancedOverrides {
    EncoderPreference encoder = EncoderPreference::automatic;
    ColourMode colour = ColourMode::standard;
    FrameRateCap frameRateCap = FrameRateCap::sixty;
    BitRateLimit bitRateLimit = BitRateLimit::automatic();
    bool lowLatencyMode = true;
    PreferredLinkClass preferredLink = PreferredLinkClass::automatic;
    bool keepsMotionSmooth = false;

    static AdvancedOverrides defaults() { return {}; }

    PixelLayout rawPixelLayout() const noexcept {
        return colour == ColourMode::full ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
    }
    /// The cap, or the level's rate when that is lower; a level without a rate takes the cap.
    FrameRate compressedFrameRate(FrameRate levelRate) const noexcept;
    BitRate compressedAverageBitRate(BitRate levelRate) const noexcept { return bitRateLimit.limiting(levelRate); }
    std::optional<LinkKind> preferredLinkKind() const noexcept { return linkKind(preferredLink); }
    /// Only the encoding changes: raw takes the colour's layout; compressed takes the frame-rate cap,
    /// the low-latency mode and the bit-rate limit, and a still refinement that no longer raises the
    /// rate is dropped.
    StreamProfile applied(const StreamProfile& profile) const;

    friend bool operator==(const AdvancedOverrides&, const AdvancedOverrides&) = default;
};

} // namespace ov
