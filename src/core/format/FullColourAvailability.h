#pragma once

#include "core/common/HashCombine.h"
#include "core/format/TileVocabulary.h"

#include <optional>

namespace ov {

/// Whether full colour can be had on a display: at every quality level, below the highest only,
/// paused while raw pictures run beside the highest level, at the highest level only, or not at all.
/// The reason carried is what blocks the BC7 layer.
struct FullColourAvailability {
    enum class Kind { everyLevel, belowHighest, pausedBesideHighest, highestOnly, unavailable };

    Kind kind = Kind::everyLevel;
    /// Only for `highestOnly` and `unavailable`.
    TileLayerReason reason = TileLayerReason::notOffered;

    static constexpr FullColourAvailability everyLevel() noexcept { return {Kind::everyLevel}; }
    static constexpr FullColourAvailability belowHighest() noexcept { return {Kind::belowHighest}; }
    static constexpr FullColourAvailability pausedBesideHighest() noexcept { return {Kind::pausedBesideHighest}; }
    static constexpr FullColourAvailability highestOnly(TileLayerReason reason) noexcept {
        return {Kind::highestOnly, reason};
    }
    static constexpr FullColourAvailability unavailable(TileLayerReason reason) noexcept {
        return {Kind::unavailable, reason};
    }

    /// A blocked BC7 layer decides first; without one, raw pictures live elsewhere pause full colour
    /// beside the highest level, and otherwise the highest level's pixel format decides.
    static constexpr FullColourAvailability evaluate(bool highestCarriesBGRA, std::optional<TileLayerReason> layerBlock,
                                                     bool rawLiveElsewhere) noexcept {
        if (layerBlock) {
            return highestCarriesBGRA ? highestOnly(*layerBlock) : unavailable(*layerBlock);
        }
        if (rawLiveElsewhere) {
            return pausedBesideHighest();
        }
        return highestCarriesBGRA ? everyLevel() : belowHighest();
    }

    constexpr bool isEnabled() const noexcept { return kind != Kind::unavailable; }

    friend constexpr bool operator==(const FullColourAvailability& a, const FullColourAvailability& b) noexcept {
        const bool carriesReason = a.kind == Kind::highestOnly || a.kind == Kind::unavailable;
        return a.kind == b.kind && (!carriesReason || a.reason == b.reason);
    }
};

} // namespace ov

template <>
struct std::hash<ov::FullColourAvailability> {
    std::size_t operator()(const ov::FullColourAvailability& a) const noexcept {
        const bool carriesReason = a.kind == ov::FullColourAvailability::Kind::highestOnly ||
                                   a.kind == ov::FullColourAvailability::Kind::unavailable;
        return carriesReason ? ov::hashValues(a.kind, a.reason) : ov::hashValues(a.kind);
    }
};
