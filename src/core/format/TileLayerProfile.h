/*
 * Describes how one stream's tiles run, as a value fixed at construction apart from whole
 * assignment. The constructor corrects the presentation to suit the mode, and the predicates,
 * equality and hash all work from that corrected value. Callers therefore see the presentation in
 * force, which can differ from the one passed in.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/format/TileGrid.h"
#include "core/format/TileVocabulary.h"
#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"

namespace ov {

/// How a stream's tiles run; announced by the computer with the stream.
class TileLayerProfile {
public:
    /// Only a full-mode profile can be presented as the picture: any other mode stores overlay.
    TileLayerProfile(TileGrid grid, TileLayerMode mode, FrameRate frameRate, TileTier settleTier, bool usesStill,
                     TilePresentation presentation, bool typesUpdates, bool yieldsToVideo) noexcept
        : grid_(grid), mode_(mode), frameRate_(frameRate), settleTier_(settleTier), usesStill_(usesStill),
          presentation_(mode == TileLayerMode::full ? presentation : TilePresentation::overlay),
          typesUpdates_(typesUpdates), yieldsToVideo_(yieldsToVideo) {}

    /// The frame interval assumed when a stream's frame rate is unknown.
    static constexpr TimeSpan fallbackInterval{16'666'666};

    const TileGrid& grid() const noexcept { return grid_; }
    TileLayerMode mode() const noexcept { return mode_; }
    FrameRate frameRate() const noexcept { return frameRate_; }
    TileTier settleTier() const noexcept { return settleTier_; }
    bool usesStill() const noexcept { return usesStill_; }
    TilePresentation presentation() const noexcept { return presentation_; }
    bool typesUpdates() const noexcept { return typesUpdates_; }
    bool yieldsToVideo() const noexcept { return yieldsToVideo_; }

    bool skipsVideo() const noexcept { return mode_ == TileLayerMode::full; }
    // Tests the stored presentation: a layer-mode profile built with `picture` holds `overlay`, so
    // it still sends typed updates when `typesUpdates` is true.
    bool sendsTypedUpdates() const noexcept { return presentation_ == TilePresentation::overlay && typesUpdates_; }
    // Full mode splits in two here: with `overlay` this is true, with `picture` it is false,
    // though `skipsVideo` is true for both.
    bool refreshesBase() const noexcept {
        return mode_ == TileLayerMode::full && presentation_ == TilePresentation::overlay;
    }

    friend bool operator==(const TileLayerProfile&, const TileLayerProfile&) = default;

private:
    TileGrid grid_;
    TileLayerMode mode_;
    FrameRate frameRate_;
    TileTier settleTier_;
    bool usesStill_;
    // Invariant: `picture` occurs only together with full mode. The predicates rely on it, so a
    // new way to set this field or the mode must keep it.
    TilePresentation presentation_;
    bool typesUpdates_;
    bool yieldsToVideo_;
};

} // namespace ov

// Hashes the corrected presentation, so layer-mode profiles that differ only in the presentation
// requested are equal and hash alike. The defaulted equality picks up a new field by itself, but
// this list must be extended by hand.
template <>
struct std::hash<ov::TileLayerProfile> {
    std::size_t operator()(const ov::TileLayerProfile& p) const noexcept {
        return ov::hashValues(p.grid(), p.mode(), p.frameRate(), p.settleTier(), p.usesStill(), p.presentation(),
                              p.typesUpdates(), p.yieldsToVideo());
    }
};
