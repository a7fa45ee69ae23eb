/*
 * Keeps the per-tile record in step as tile updates arrive and video frames paint over tiles,
 * ignoring bitmaps whose capacity differs from the grid's.
 */
#include "blockvideo/compose/ComposeValues.h"

namespace ov::blockvideo {

void TileValidity::take(const TileBitmap& tiles, FrameSequenceNumber sequence, TileTier tier) {
    if (tiles.capacity() != grid.tileCount()) {
        return; // another grid's tiles name none of these
    }
    tiles.forEach([&](std::int64_t tile) { tiers[static_cast<std::size_t>(tile)] = tier; });
    valid.formUnion(tiles);
    pending.formUnion(tiles);
    // An update arriving out of order never moves newest backwards.
    newest = std::max(newest, sequence);
}

void TileValidity::invalidate(const TileBitmap& tiles, FrameSequenceNumber video) {
    if (tiles.capacity() != grid.tileCount()) {
        return;
    }
    tiles.forEach([&](std::int64_t tile) {
        auto& at = invalidatedAt[static_cast<std::size_t>(tile)];
        if (!at || *at < video) {
            at = video;
        }
    });
    // Runs for every named tile, even where a newer video frame was already recorded.
    valid.subtract(tiles);
    pending.subtract(tiles);
}

} // namespace ov::blockvideo
