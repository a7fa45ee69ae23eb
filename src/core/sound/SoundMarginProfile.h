#pragma once

#include "core/link/LinkKind.h"
#include "core/common/HashCombine.h"
#include "core/time/TimeSpan.h"

namespace ov {

/// Per-link tuning of a sound stream's playout margin: where it starts, how low steady play may
/// take it, and how high underruns may push it.
struct SoundMarginProfile {
    TimeSpan start;
    /// Also the largest rise in lateness between packets that still counts as a draining backlog.
    TimeSpan steadyFloor;
    /// Also the queue length above which queued sound counts as excess.
    TimeSpan ceiling;

    static const SoundMarginProfile cable;
    static const SoundMarginProfile ethernet;
    static const SoundMarginProfile wireless;

    static constexpr SoundMarginProfile forLink(LinkKind link) noexcept;

    friend bool operator==(const SoundMarginProfile&, const SoundMarginProfile&) = default;
};

inline constexpr SoundMarginProfile SoundMarginProfile::cable{
    TimeSpan::milliseconds(60L), TimeSpan::milliseconds(25L), TimeSpan::milliseconds(80L)};
inline constexpr SoundMarginProfile SoundMarginProfile::ethernet{
    TimeSpan::milliseconds(60L), TimeSpan::milliseconds(30L), TimeSpan::milliseconds(120L)};
inline constexpr SoundMarginProfile SoundMarginProfile::wireless{
    TimeSpan::milliseconds(100L), TimeSpan::milliseconds(60L), TimeSpan::milliseconds(200L)};

constexpr SoundMarginProfile SoundMarginProfile::forLink(LinkKind link) noexcept {
    switch (link) {
    case LinkKind::deviceCable:
    case LinkKind::usbNetwork:
    case LinkKind::thunderbolt:
        return cable;
    case LinkKind::ethernet:
        return ethernet;
    case LinkKind::wifi:
    case LinkKind::remote:
    case LinkKind::unknown:
        break;
    }
    return wireless;
}

} // namespace ov

template <>
struct std::hash<ov::SoundMarginProfile> {
    std::size_t operator()(const ov::SoundMarginProfile& p) const noexcept {
        return ov::hashValues(p.start, p.steadyFloor, p.ceiling);
    }
};
