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

/// The tiles whose blocks reached the store since the last render (ascending), and the store: 4,096-byte
/// slots, slot t at t × 4,096 of `memory`. No memory: nothing to decode.
struct PendingBlocks {
    const std::vector<std::int64_t>& tiles;
    const std::uint8_t* memory = nullptr;
};

/// Draws one render of the composing core on the processor: every target surface is cleared to
/// transparent and each of its tiles is drawn opaque from the block texture, copied where the drawable
/// has the raster's size and scaled with pixman's bilinear filter otherwise (clamped to the tile, so
/// neighbours never bleed in); tints and outlines follow the stream's paint. A pending tile is decoded
/// into the texture right before it is drawn, so its pixels are copied while still in the cache; the
/// pending tiles no target draws are decoded too. The work is shared tile by tile among up to the
/// stream's `decodeThreads` threads.
///
/// Expects: the targets are distinct surfaces whose regions share no tile.
/// Promises: every pending tile reaches the texture, even when drawing fails; the completion is called
/// exactly once when `encode` answered true, and never from inside `encode`'s caller's command: it only
/// posts the result back (the core's `rendered` command). Scratch lists are kept from render to
/// render.
class TileRenderEncoder {
public:
    using Completion = std::function<void(GpuWorkStatus, TimeSpan)>;

    bool encode(const std::vector<RenderTarget>& targets, BlockTexture& blocks, const PendingBlocks& pending,
                const ComposeStream& stream, const TileValidity& validity, const Completion& completion);

private:
    /// One piece of a render: decode `tile` into the texture and/or draw it (or its outline) on a target.
    struct Step {
        enum class Kind : std::uint8_t { draw, outline, decodeOnly };
        std::uint32_t target = 0;
        Kind kind = Kind::draw;
        bool decode = false;
        std::int64_t tile = 0;
    };
    /// Lists the render's steps, and the targets to clear before any tile is drawn on them.
    void planSteps(const std::vector<RenderTarget>& targets, const PendingBlocks& pending, const ComposeStream& stream,
                   bool outlines);

    std::vector<Step> steps_;
    std::vector<std::uint8_t> isPending_;
    std::vector<std::uint32_t> toClear_;
};

} // namespace ov::blockvideo
