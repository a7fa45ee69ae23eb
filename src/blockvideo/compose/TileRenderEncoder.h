#pragma once

#include "blockvideo/compose/ComposeSurface.h"
#include "blockvideo/compose/ComposeValues.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::blockvideo {

/// One surface to draw in a render: an overlay region (none for the whole picture), where the
/// surface lies on the drawable, the tiles to draw and the tiles to outline, both ascending.
struct RenderTarget {
    std::optional<std::int64_t> region;
    std::shared_ptr<ComposeSurface> surface;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    std::vector<std::int64_t> tiles;
    std::vector<std::int64_t> outlines;
};

/// Draws one render of the composing core on the processor: every target surface is cleared to
/// transparent and each of its tiles is drawn opaque from the block texture, copied where the drawable
/// has the raster's size and scaled with pixman's bilinear filter otherwise (clamped to the tile, so
/// neighbours never bleed in); tints and outlines follow the stream's paint.
///
/// Promises: the completion is called exactly once when `encode` answered true, and never from
/// inside `encode`'s caller's command: it only posts the result back (the core's `rendered` command).
class TileRenderEncoder {
public:
    using Completion = std::function<void(GpuWorkStatus, TimeSpan)>;

    bool encode(const std::vector<RenderTarget>& targets, const BlockTexture& blocks, const ComposeStream& stream,
                const TileValidity& validity, const Completion& completion);

    /// Decodes the blocks of these tiles (4,096-byte slots of `memory`, slot t at t × 4,096) into
    /// the texture, spread over up to `threads` threads.
    static void decodeTiles(const std::vector<std::int64_t>& tiles, const std::uint8_t* memory, BlockTexture& texture,
                            int threads);
};

} // namespace ov::blockvideo
