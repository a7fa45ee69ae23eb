#pragma once

#include "core/display/PixelSize.h"
#include "core/format/TileGrid.h"
#include "ports/tiles/BlockTileSurface.h"
#include "rendering/qt/BlockPathReports.h"

#include <QOpenGLFunctions>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace ov::rendering {

using BlockTileQuad = ov::BlockTileQuad;

/// BC7 tiles drawn by OpenGL without being decoded on the processor: the blocks stay compressed in
/// one `GL_COMPRESSED_RGBA_BPTC_UNORM` texture of the stream's padded raster, each changed tile is
/// uploaded straight from its 4,096-byte slot of the block store with one
/// `glCompressedTexSubImage2D`, and each tile is a quad that samples only its own texels (so
/// neighbours never bleed in when scaled), tinted the way the processor's compositor tints; tiles
/// waiting for blocks get an outline frame. Drawn at the raster's size (nearest texels) it gives the
/// processor's pixels exactly, up to one step where the tint blend rounds.
///
/// Meant for renderers in hardware: a software renderer fetches BPTC texels by decoding their block
/// each time, far slower than the processor's compositor (the surface paints in the backing store
/// there, with the processor's pixels).
///
/// Expects: the context it was made in is current for every call, on the thread that owns it.
/// Promises: steady drawing allocates nothing (the vertex scratch keeps its capacity); a refused
/// texture or program is reported as false, never drawn with, and `failure()` says why.
class BlockTileRenderer : protected QOpenGLFunctions {
public:
    /// Whether the context takes BPTC blocks as they are (ARB or EXT texture_compression_bptc, or
    /// OpenGL 4.2, where it is core).
    static bool offersBlockTextures(QOpenGLContext& context);

    /// Made of the options' parts (the reports are the widget's, not read here).
    explicit BlockTileRenderer(BlockPathOptions options = {});
    ~BlockTileRenderer();
    BlockTileRenderer(const BlockTileRenderer&) = delete;
    BlockTileRenderer& operator=(const BlockTileRenderer&) = delete;

    /// Compiles the programs in the current context; false when the context offers no BPTC
    /// textures or a program does not compile or link.
    bool initialize();
    bool isInitialized() const noexcept { return tiles_ != nullptr; }
    /// A texture for this grid (made again only when the grid changes); false when refused.
    bool prepare(const TileGrid& grid);
    const std::optional<TileGrid>& grid() const noexcept { return grid_; }
    /// Uploads these tiles of the block store (slot t at t × 4,096 bytes of `slots`) into the
    /// texture; tiles outside the grid are skipped. False when OpenGL refused an upload.
    bool upload(std::span<const std::int64_t> tiles, const std::uint8_t* slots);
    /// Draws the tiles, then the outlines `outlineWidth` pixels wide, into the bound framebuffer,
    /// whose viewport is `target` pixels; `smooth` samples between texels (for a scaled raster).
    void draw(std::span<const BlockTileQuad> tiles, std::span<const BlockTileQuad> outlines, PixelSize target,
              bool smooth, float outlineWidth = 2.0F);
    /// Frees the texture and the programs; the context must be current.
    void release();
    /// Why the last `initialize`, `prepare` or `upload` answered false; none after one that succeeded.
    const std::optional<BlockPathFailure>& failure() const noexcept { return failure_; }

private:
    void fill(std::span<const BlockTileQuad> quads);

    /// The programs and their uniforms' locations, looked up once.
    struct Uniforms {
        int targetSize = -1;
        int blocks = -1;
        int textureSize = -1;
        int outlineWidth = -1;
    };
    std::unique_ptr<QOpenGLShaderProgram> tiles_;
    std::unique_ptr<QOpenGLShaderProgram> outlines_;
    Uniforms tileUniforms_;
    Uniforms outlineUniforms_;
    GLuint texture_ = 0;
    std::optional<TileGrid> grid_;
    std::vector<GLfloat> vertices_;
    BlockPathOptions options_;
    std::optional<BlockPathFailure> failure_;
};

} // namespace ov::rendering
