/*
 * Draws BPTC-compressed tiles and outlines with OpenGL, the tiles from a single texture that holds
 * the whole raster. The calls build on each other: initialize makes the two programs, prepare
 * allocates the texture for a grid, upload copies tile blocks into it, and draw turns quads into
 * triangles and renders them. All of them need the surface's context to be current. A refusal by
 * OpenGL is kept in failure_ with its cause, and release gives up the texture and the programs.
 */
#include "rendering/qt/BlockTileRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace ov::rendering {
namespace {

#ifndef GL_COMPRESSED_RGBA_BPTC_UNORM
// Fallbacks for OpenGL headers that lack these names; the values are fixed by OpenGL.
#define GL_COMPRESSED_RGBA_BPTC_UNORM 0x8E8C
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_TEXTURE_MAX_LEVEL
#define GL_TEXTURE_MAX_LEVEL 0x813D
#endif

// Every vertex carries its pixel position, its texel, the texels the tile may sample (its source
// shrunk by half a texel), its tint and its destination: the same on the quad's six vertices, so
// interpolation leaves them as they are.
constexpr int floatsPerVertex = 2 + 2 + 4 + 4 + 4;
constexpr int verticesPerQuad = 6;

// Pixel positions count y downwards while clip space counts it upwards, hence the flipped y: on a
// target 200 pixels high, y 0 maps to 1 and y 200 to -1.
constexpr const char* tileVertexSource = R"(
attribute vec2 pixel;
attribute vec2 texelAt;
attribute vec4 boundsIn;
attribute vec4 tintIn;
attribute vec4 destinationIn;
uniform vec2 targetSize;
varying vec2 texel;
varying vec2 pixelAt;
varying vec4 bounds;
varying vec4 tint;
varying vec4 destination;
void main() {
    texel = texelAt;
    pixelAt = pixel;
    bounds = boundsIn;
    tint = tintIn;
    destination = destinationIn;
    gl_Position = vec4(pixel.x / targetSize.x * 2.0 - 1.0, 1.0 - pixel.y / targetSize.y * 2.0, 0.0, 1.0);
}
)";

// The inner max keeps the clamp's upper limit from falling below its lower one, where GLSL leaves
// the result undefined: a source from 10 to 10.5 shrinks to 10.5 and 10.0, and is sampled at 10.5.
// The tint's alpha is the share of the tint in the mix; the output itself is opaque.
constexpr const char* tileSource = R"(
uniform sampler2D blocks;
uniform vec2 textureSize;
varying vec2 texel;
varying vec4 bounds;
varying vec4 tint;
void main() {
    vec2 at = clamp(texel, bounds.xy, max(bounds.zw, bounds.xy));
    vec3 colour = texture2D(blocks, at / textureSize).rgb;
    gl_FragColor = vec4(mix(colour, tint.rgb, clamp(tint.a, 0.0, 1.0)), 1.0);
}
)";

// Keeps the fragments closer than outlineWidth to a side of the destination and discards the
// inside: with width 2 and a left side at 0, the pixel centre 1.5 is drawn and 2.5 is not. The
// tint's alpha has no effect here.
constexpr const char* outlineSource = R"(
uniform float outlineWidth;
varying vec2 pixelAt;
varying vec4 tint;
varying vec4 destination;
void main() {
    float edge = min(min(pixelAt.x - destination.x, destination.z - pixelAt.x),
                     min(pixelAt.y - destination.y, destination.w - pixelAt.y));
    if (edge >= outlineWidth) {
        discard;
    }
    gl_FragColor = vec4(clamp(tint.rgb, 0.0, 1.0), 1.0);
}
)";

/// The program of the tile vertices and this fragment, or the compiler's or linker's words.
std::unique_ptr<QOpenGLShaderProgram> program(const char* name, const char* fragment, std::string& failure) {
    auto made = std::make_unique<QOpenGLShaderProgram>();
    if (!made->addShaderFromSourceCode(QOpenGLShader::Vertex, tileVertexSource) ||
        !made->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        failure = fmt::format("the {} program did not compile: {}", name, made->log().trimmed().toStdString());
        return nullptr;
    }
    // Locations take effect at linking, so they are bound before it. Their numbers follow the
    // order in which fill writes the values and draw lists the sizes; change all three together.
    made->bindAttributeLocation("pixel", 0);
    made->bindAttributeLocation("texelAt", 1);
    made->bindAttributeLocation("boundsIn", 2);
    made->bindAttributeLocation("tintIn", 3);
    made->bindAttributeLocation("destinationIn", 4);
    if (!made->link()) {
        failure = fmt::format("the {} program did not link: {}", name, made->log().trimmed().toStdString());
        return nullptr;
    }
    return made;
}

std::string errorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return fmt::format("OpenGL error 0x{:04X}", error);
    }
}

/// Forgets earlier errors, so the next check sees only the calls after it. Bounded: a lost
/// context may report its loss more than once.
void clearErrors(QOpenGLFunctions& gl) {
    for (int i = 0; i < 8 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

// Desktop OpenGL has BPTC in its core since 4.2, so there the version is enough; an OpenGL ES
// context must name the extension.
bool BlockTileRenderer::offersBlockTextures(QOpenGLContext& context) {
    if (context.hasExtension("GL_ARB_texture_compression_bptc") ||
        context.hasExtension("GL_EXT_texture_compression_bptc")) {
        return true;
    }
    const auto [major, minor] = context.format().version();
    return !context.isOpenGLES() && (major > 4 || (major == 4 && minor >= 2));
}

BlockTileRenderer::BlockTileRenderer(BlockPathOptions options) : options_(std::move(options)) {}

BlockTileRenderer::~BlockTileRenderer() = default;

bool BlockTileRenderer::initialize() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) {
        failure_ = BlockPathFailure{BlockPathFailure::Cause::noBlockTextures, "no current context"};
        return false;
    }
    if (!(options_.offersBlockTextures ? options_.offersBlockTextures(*context) : offersBlockTextures(*context))) {
        const auto [major, minor] = context->format().version();
        // Asked through the context's own functions, because this object's are not initialised
        // until the check has passed.
        const auto* renderer = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
        failure_ = BlockPathFailure{BlockPathFailure::Cause::noBlockTextures,
                                    fmt::format("{}, OpenGL{} {}.{}, no texture_compression_bptc",
                                                renderer != nullptr ? renderer : "unnamed renderer",
                                                context->isOpenGLES() ? " ES" : "", major, minor)};
        return false;
    }
    initializeOpenGLFunctions();
    std::string refused;
    tiles_ = program("tile", options_.tileFragment != nullptr ? options_.tileFragment : tileSource, refused);
    // The outline program is tried only after the tile program succeeded, so the text in refused
    // belongs to the one that failed. Either both programs remain or neither.
    if (tiles_) {
        outlines_ =
            program("outline", options_.outlineFragment != nullptr ? options_.outlineFragment : outlineSource, refused);
    }
    if (!tiles_ || !outlines_) {
        tiles_.reset();
        outlines_.reset();
        failure_ = BlockPathFailure{BlockPathFailure::Cause::programRefused, std::move(refused)};
        return false;
    }
    failure_.reset();
    // The order is targetSize, blocks, textureSize, outlineWidth; -1 stands for a uniform the
    // program does not use.
    tileUniforms_ = {tiles_->uniformLocation("targetSize"), tiles_->uniformLocation("blocks"),
                     tiles_->uniformLocation("textureSize"), -1};
    outlineUniforms_ = {outlines_->uniformLocation("targetSize"), -1, -1, outlines_->uniformLocation("outlineWidth")};
    // Starts without a texture, so prepare allocates one in this context instead of taking over a
    // name from an earlier one.
    grid_.reset();
    texture_ = 0;
    return true;
}

bool BlockTileRenderer::prepare(const TileGrid& grid) {
    if (!isInitialized()) {
        return false;
    }
    // An unchanged grid keeps the texture and the blocks already uploaded. Another grid allocates
    // new storage under the same name, so its tiles must all be uploaded again before they are
    // drawn.
    if (grid_ == grid && texture_ != 0) {
        return true;
    }
    if (texture_ == 0) {
        glGenTextures(1, &texture_);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Only level 0 is ever filled. The filters use no mipmaps and the highest level is set to 0,
    // since a texture that expects missing levels is incomplete and cannot be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const PixelSize padded = grid.paddedRaster();
    // OpenGL rejects a byte count that does not match the size in whole blocks: 1920×1088 texels
    // are 480×272 blocks of 16 bytes, 2,088,960 in all.
    const auto bytes = static_cast<GLsizei>(grid.blockColumns() * grid.blockRows() * TileGrid::bytesPerBlock);
    clearErrors(*this);
    // The blocks' contents are undefined until their tiles arrive; only arrived tiles are drawn.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, static_cast<GLsizei>(padded.width),
                           static_cast<GLsizei>(padded.height), 0, bytes, nullptr);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        // Without name and grid, upload and the tile pass of draw do nothing, and the next prepare
        // starts afresh.
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        grid_.reset();
        failure_ = BlockPathFailure{BlockPathFailure::Cause::textureRefused, errorName(error)};
        return false;
    }
    grid_ = grid;
    failure_.reset();
    return true;
}

// Slots are indexed by tile number, not by position in the list: tile 5 is read at 5 ×
// bytesPerFullTile even when it is the only one listed, so the buffer must reach that far. Without
// a texture or a buffer, only an empty list succeeds.
bool BlockTileRenderer::upload(std::span<const std::int64_t> tiles, const std::uint8_t* slots) {
    if (texture_ == 0 || !grid_ || slots == nullptr) {
        return tiles.empty();
    }
    const TileGrid& grid = *grid_;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The row length is context state that other drawing code may have changed; 0 means rows
    // without gaps.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    clearErrors(*this);
    for (const std::int64_t tile : tiles) {
        // A number outside the grid is skipped without failing the call, which also keeps the slot
        // address within the grid's range.
        if (tile < 0 || tile >= grid.tileCount()) {
            continue;
        }
        // The position counts full tiles, the extent only the blocks this tile has, so a smaller
        // tile at the edge fits: 2×3 blocks cover 8×12 texels and take 96 bytes.
        const TileCoordinate at = grid.coordinate(tile);
        const TileBlocks blocks = grid.blocks(tile);
        // A slot holds the tile's blocks row by row, as many a row as the tile is wide: the layout
        // a compressed sub-image of the tile's rectangle expects.
        glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(at.column * TileGrid::tileSide),
                                  static_cast<GLint>(at.row * TileGrid::tileSide),
                                  static_cast<GLsizei>(blocks.columns * TileGrid::blockSide),
                                  static_cast<GLsizei>(blocks.rows * TileGrid::blockSide), GL_COMPRESSED_RGBA_BPTC_UNORM,
                                  static_cast<GLsizei>(blocks.columns * blocks.rows * TileGrid::bytesPerBlock),
                                  slots + static_cast<std::size_t>(tile) * TileGrid::bytesPerFullTile);
    }
    // One check covers the whole loop, so a single refused tile fails the call although others may
    // have been written.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        failure_ = BlockPathFailure{BlockPathFailure::Cause::uploadRefused, errorName(error)};
        return false;
    }
    failure_.reset();
    return true;
}

// Writes 6 vertices of 16 floats for each quad, 96 in all, and overwrites what the previous pass
// left in vertices_.
void BlockTileRenderer::fill(std::span<const BlockTileQuad> quads) {
    vertices_.resize(quads.size() * verticesPerQuad * floatsPerVertex);
    GLfloat* out = vertices_.data();
    for (const BlockTileQuad& quad : quads) {
        const auto& d = quad.destination;
        const auto& s = quad.source;
        // Half a texel inside the source, linear filtering cannot reach a neighbouring tile: a
        // source from 64 to 128 is sampled between 64.5 and 127.5, which blends only texels 64 to
        // 127.
        const std::array<GLfloat, 4> bounds{s[0] + 0.5F, s[1] + 0.5F, s[2] - 0.5F, s[3] - 0.5F};
        // Two triangles: top left, top right, bottom left; top right, bottom right, bottom left.
        static constexpr std::array<std::array<int, 2>, verticesPerQuad> corners{
            {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}}};
        // Each corner picks the near or far side on both axes: {1, 0} takes the right side and the
        // top, d[2] with d[1] and s[2] with s[1].
        for (const auto& corner : corners) {
            *out++ = corner[0] != 0 ? d[2] : d[0];
            *out++ = corner[1] != 0 ? d[3] : d[1];
            *out++ = corner[0] != 0 ? s[2] : s[0];
            *out++ = corner[1] != 0 ? s[3] : s[1];
            out = std::copy(bounds.begin(), bounds.end(), out);
            out = std::copy(quad.tint.begin(), quad.tint.end(), out);
            out = std::copy(d.begin(), d.end(), out);
        }
    }
}

void BlockTileRenderer::draw(std::span<const BlockTileQuad> tiles, std::span<const BlockTileQuad> outlines,
                             PixelSize target, bool smooth, float outlineWidth) {
    if (!isInitialized() || target.isEmpty()) {
        return;
    }
    const auto pass = [&](QOpenGLShaderProgram& program, const Uniforms& uniforms,
                          std::span<const BlockTileQuad> quads) {
        if (quads.empty()) {
            return;
        }
        // Must come before base is taken, since resizing may move the buffer.
        fill(quads);
        program.bind();
        program.setUniformValue(uniforms.targetSize, static_cast<GLfloat>(target.width),
                                static_cast<GLfloat>(target.height));
        constexpr int stride = floatsPerVertex * static_cast<int>(sizeof(GLfloat));
        const GLfloat* base = vertices_.data();
        const std::array<int, 5> sizes{2, 2, 4, 4, 4};
        int offset = 0;
        for (int attribute = 0; attribute < 5; ++attribute) {
            program.enableAttributeArray(attribute);
            // These are addresses in client memory, read when glDrawArrays runs: vertices_ must
            // stay unchanged until then, and no vertex buffer may be bound, or OpenGL would take
            // the addresses as offsets into it. The offset counts floats, the stride bytes.
            program.setAttributeArray(attribute, GL_FLOAT, base + offset, sizes[static_cast<std::size_t>(attribute)],
                                      stride);
            offset += sizes[static_cast<std::size_t>(attribute)];
        }
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size() * verticesPerQuad));
        // Disabled again so that no later draw call in this context reads through pointers into
        // vertices_.
        for (int attribute = 0; attribute < 5; ++attribute) {
            program.disableAttributeArray(attribute);
        }
        program.release();
    };
    // Both programs write opaque colours meant to replace what lies beneath; blending stays off
    // when draw returns.
    glDisable(GL_BLEND);
    if (texture_ != 0 && grid_ && !tiles.empty()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Set at each draw because smooth may differ from one call to the next; it replaces the
        // nearest filter from prepare.
        const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        tiles_->bind();
        // The 0 is the texture unit, matching GL_TEXTURE0 above, not the texture's name. Uniform
        // values stay with the program, so they last through the binding in pass.
        tiles_->setUniformValue(tileUniforms_.blocks, 0);
        tiles_->setUniformValue(tileUniforms_.textureSize, static_cast<GLfloat>(grid_->paddedRaster().width),
                                static_cast<GLfloat>(grid_->paddedRaster().height));
        pass(*tiles_, tileUniforms_, tiles);
    }
    // Outlines come second so that they lie over the tiles; they sample nothing and are drawn even
    // without a texture.
    if (!outlines.empty()) {
        outlines_->bind();
        outlines_->setUniformValue(outlineUniforms_.outlineWidth, outlineWidth);
        pass(*outlines_, outlineUniforms_, outlines);
    }
}

// Call it with the texture's context current and before destruction, as the destructor does not
// delete the texture. Drawing again afterwards takes initialize, prepare and a new upload.
void BlockTileRenderer::release() {
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    grid_.reset();
    tiles_.reset();
    outlines_.reset();
}

} // namespace ov::rendering
