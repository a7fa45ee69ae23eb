/*
 * Draws the remote picture, the compressed tile regions over it and then the painted layers into
 * one OpenGL widget, in that order within each paint. Tile uploads arrive from other threads
 * through a queue guarded by a mutex; the main thread drains it, writes the blocks into the block
 * texture and marks their tiles in `uploaded_`, which later limits the quads that are drawn.
 * Picture pixels go another way: they are uploaded during the paint itself, when the layer's
 * revision differs from `uploadedRevision_`. A new context resets sizes, revision and tile flags
 * together, since each describes what the old context's textures held.
 */
#include "rendering/qt/GlPictureWidget.h"

#include "rendering/picture/PictureGeometry.h"
#include "rendering/qt/SurfacePainter.h"
#include "rendering/surface/ColourConversion.h"
#include "rendering/surface/SurfaceLayers.h"

#include "core/concurrency/ThreadReaper.h"

#include <QCoreApplication>
#include <QMatrix3x3>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <cmath>
#include <span>
#include <stop_token>

namespace ov::rendering {

namespace {

// Shared by both programs. Positions arrive already in clip space, so the placing of the picture
// is worked out in `drawPicture`, not here.
constexpr const char* vertexSource = R"(
attribute vec2 position;
attribute vec2 texturePoint;
varying vec2 sampleAt;
void main() {
    sampleAt = texturePoint;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// The chroma plane is uploaded as luminance-alpha, which puts the first byte of each pair in r, g
// and b and the second in a; `.ra` therefore reads the two chroma values. The offsets must come
// off before the matrix is applied, and the clamp catches sums outside the displayable range.
constexpr const char* nv12Source = R"(
varying vec2 sampleAt;
uniform sampler2D luma;
uniform sampler2D chroma;
uniform mat3 conversion;
uniform float lumaOffset;
uniform float chromaOffset;
void main() {
    float y = texture2D(luma, sampleAt).r - lumaOffset;
    vec2 c = texture2D(chroma, sampleAt).ra - vec2(chromaOffset);
    gl_FragColor = vec4(clamp(conversion * vec3(y, c.x, c.y), 0.0, 1.0), 1.0);
}
)";

// Alpha is forced to 1, so whatever the picture's fourth byte holds cannot make the widget
// translucent.
constexpr const char* bgraSource = R"(
varying vec2 sampleAt;
uniform sampler2D picture;
void main() {
    gl_FragColor = vec4(texture2D(picture, sampleAt).rgb, 1.0);
}
)";

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif
#ifndef GL_LUMINANCE_ALPHA
#define GL_LUMINANCE_ALPHA 0x190A
#endif

} // namespace

void GlBlockSurface::upload(BlockTileUpload blocks, Completion done) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // Only an upload that finds the queue empty posts a call to the main thread. Later ones
        // ride along: three uploads queued before the main thread gets there cost one posted call,
        // and `applyQueued` takes all three in order.
        first = queued_.empty();
        queued_.emplace_back(std::move(blocks), std::move(done));
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        // No main thread to draw on any more: nothing will reach a texture. The answers still come
        // from another thread, in order, never from inside this call.
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            // The whole queue moves, not just this upload: earlier entries may still wait for a
            // posted call that can no longer run, and they must be answered first.
            for (auto& queued : queued_) {
                queued.first.store.reset();
                queued.first.tiles.reset();
                unanswered_.push_back(std::move(queued.second));
            }
            queued_.clear();
            // One thread at a time answers. If one is already running it finds the new entries
            // itself, and a second could break the order.
            start = !answering_;
            answering_ = true;
        }
        if (start) {
            // The captured shared pointer keeps the surface alive until the thread has finished,
            // even if each other holder lets go.
            ThreadReaper::program().start("ov-blocks-gone", [self = shared_from_this()](std::stop_token) {
                self->answerUnanswered();
            });
        }
        return;
    }
    if (first) {
        QMetaObject::invokeMethod(
            application,
            [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->applyQueued();
                }
            },
            Qt::QueuedConnection);
    }
}

void GlBlockSurface::answerUnanswered() {
    std::vector<Completion> answering;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (unanswered_.empty()) {
                // Cleared under the same lock that saw the list empty: an upload before this point
                // is found by the loop, one after it sees false and starts a new thread. Separate
                // locks would leave a gap in which an upload gets no answer.
                answering_ = false;
                return;
            }
            // Completions run outside the lock because one may call `upload` again, which takes
            // the same non-recursive mutex.
            answering.swap(unanswered_);
        }
        for (auto& completion : answering) {
            completion(BlockUploadOutcome::contextLost);
        }
        answering.clear();
    }
}

void GlBlockSurface::applyQueued() {
    {
        std::lock_guard lock(mutex_);
        // `applying_` was cleared by the last run, so the swap empties the queue and hands it back
        // a vector that keeps its capacity. An upload made from a completion lands in the empty
        // queue and posts a fresh call.
        applying_.swap(queued_);
    }
    for (auto& [upload, completion] : applying_) {
        BlockUploadOutcome outcome = BlockUploadOutcome::contextLost;
        // One loss is answered once. With two uploads waiting after a loss, the first gets
        // `contextLost` and the second is applied if the new context takes blocks.
        if (lostUnanswered_) {
            // The texture this upload would add to is gone: its tiles would show beside none of the
            // earlier ones.
            lostUnanswered_ = false;
        } else if (widget_ && takesBlocks()) {
            outcome = widget_->applyUpload(upload);
        }
        // The store and its list go back to their composer before it hears of the end.
        upload.store.reset();
        upload.tiles.reset();
        completion(outcome);
    }
    applying_.clear();
}

// Members are initialised in the order the class declares them, `blocks_` before `blockReports_`,
// so the options are copied whole before their reports are moved out. Swapping the declarations
// would hand the renderer options without reports.
GlPictureWidget::GlPictureWidget(GlSurfaceView& view, SurfaceLayers& layers, BlockPathOptions blockPath)
    : SurfaceWidget(view), layers_(layers), blocks_(blockPath), blockReports_(std::move(blockPath.reports)) {
    blockSurface_ = std::make_shared<GlBlockSurface>(*this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Picture"));
    // The swap is where the paint reaches the window.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] { paintReachedWindow(drawnRevision_); });
}

GlPictureWidget::~GlPictureWidget() {
    // Composers can hold the surface longer than the widget lives, so it stops offering to take
    // blocks before anything is torn down.
    blockSurface_->setTakesBlocks(false);
    // The base class destroys the context after this object is gone: its last signal must not
    // reach this object's slot.
    if (QOpenGLContext* made = context()) {
        QObject::disconnect(made, &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    }
    if (isValid()) {
        makeCurrent();
        deleteTextures();
        blocks_.release();
        doneCurrent();
    }
}

BlockUploadOutcome GlPictureWidget::applyUpload(const BlockTileUpload& blocks) {
    if (!isValid() || !blocks_.isInitialized()) {
        return BlockUploadOutcome::contextLost;
    }
    makeCurrent();
    // Compared before `prepare`, which replaces the renderer's grid. With no grid yet the
    // comparison is also unequal, so the first upload counts as fresh and gets its flags.
    const bool fresh = blocks_.grid() != blocks.grid;
    BlockUploadOutcome outcome = BlockUploadOutcome::failed;
    if (blocks_.prepare(blocks.grid)) {
        if (fresh) {
            uploaded_.assign(static_cast<std::size_t>(blocks.grid.tileCount()), 0);
        }
        const std::span<const std::int64_t> tiles =
            blocks.tiles ? std::span<const std::int64_t>(*blocks.tiles) : std::span<const std::int64_t>();
        if (blocks_.upload(tiles, blocks.store.get())) {
            for (const std::int64_t tile : tiles) {
                // The renderer skips tiles outside the grid without failing, so they can appear in
                // a successful upload; the check keeps them from writing past the flags.
                if (tile >= 0 && tile < blocks.grid.tileCount()) {
                    uploaded_[static_cast<std::size_t>(tile)] = 1;
                }
            }
            outcome = BlockUploadOutcome::completed;
        } else {
            reportBlockFailure();
        }
    } else {
        // With no flags left, `uploadedOnly` lets no quad through until a later `prepare`
        // succeeds.
        uploaded_.clear();
        reportBlockFailure();
    }
    doneCurrent();
    // No paint of its own: the picture composed with these blocks brings one when the display
    // shows it, which may be held back for its video frame.
    return outcome;
}

void GlPictureWidget::contextLost() {
    // The texture goes with the context: what it held is forgotten, and composers hear of the loss
    // from their next upload, whichever context is there by then.
    if (!uploaded_.empty()) {
        blockSurface_->blocksLost();
    } else {
        blockSurface_->setTakesBlocks(false);
    }
    uploaded_.clear();
    if (blocks_.isInitialized()) {
        // The signal comes before the context is destroyed, so it can still be made current to
        // free what the renderer holds in it.
        makeCurrent();
        blocks_.release();
        doneCurrent();
    }
}

void GlPictureWidget::initializeGL() {
    // Resolves the OpenGL entry points for the current context; every gl call below depends on it.
    initializeOpenGLFunctions();
    // Moving the widget into another window gives it a new context: programs, textures and
    // what was uploaded are made afresh in it (the old ones went with the old context).
    nv12_ = std::make_unique<QOpenGLShaderProgram>();
    nv12_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource);
    nv12_->addShaderFromSourceCode(QOpenGLShader::Fragment, nv12Source);
    nv12_->link();
    bgra_ = std::make_unique<QOpenGLShaderProgram>();
    bgra_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource);
    bgra_->addShaderFromSourceCode(QOpenGLShader::Fragment, bgraSource);
    bgra_->link();
    sizes_ = {};
    // No upload has happened in this context: the empty sizes make `upload` allocate storage, and
    // this revision, meant to match no real one, makes the next paint upload the picture.
    uploadedRevision_ = ~std::uint64_t{0};
    glGenTextures(3, textures_.data());
    for (const GLuint texture : textures_) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, which are never made here; without this
        // the textures would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    uploaded_.clear();
    QOpenGLContext* made = context();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Where the block path would be worth taking, a context that cannot take it says why; one whose
    // renderer is in software leaves the tiles to the processor by choice.
    const bool wanted = made != nullptr && choosesBlockTextures(true, renderer != nullptr ? renderer : "",
                                                                blockTexturesForced());
    const bool takes = wanted && blocks_.initialize();
    if (wanted && !takes) {
        reportBlockFailure();
    }
    blockSurface_->setTakesBlocks(takes);
    if (made != nullptr) {
        // The unique connection keeps `contextLost` from running twice for one context if this
        // method runs again with it.
        connect(made, &QOpenGLContext::aboutToBeDestroyed, this, &GlPictureWidget::contextLost,
                Qt::UniqueConnection);
    }
}

void GlPictureWidget::reportBlockFailure() const {
    if (blockReports_ && blocks_.failure()) {
        blockReports_->report(*blocks_.failure());
    }
}

void GlPictureWidget::paintGL() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Kept for the `frameSwapped` handler: the layer may move on between paint and swap, and the
    // view must hear the revision that was really drawn.
    drawnRevision_ = layers_.picture.pictureRevision();
    drawPicture(layers_.picture);
    drawBlockRegions();
    QPainter painter(this);
    paintLayersAbovePicture(painter, layers_, readout(), scratch_);
}

// Maps each quad's source corner to its tile: in a grid of 30 columns, column 3 of row 2 is tile 2
// × 30 + 3 = 63. The renderer must have a grid, which `drawBlockRegions` checks first. The result
// views `into`, so it lasts only until that vector is next changed.
std::span<const BlockTileQuad> GlPictureWidget::uploadedOnly(const std::vector<BlockTileQuad>& quads,
                                                             std::vector<BlockTileQuad>& into) {
    const TileGrid& grid = *blocks_.grid();
    into.clear();
    for (const BlockTileQuad& quad : quads) {
        const auto column = static_cast<std::int64_t>(quad.source[0]) / TileGrid::tileSide;
        const auto row = static_cast<std::int64_t>(quad.source[1]) / TileGrid::tileSide;
        const std::int64_t tile = row * grid.columns() + column;
        if (tile >= 0 && static_cast<std::size_t>(tile) < uploaded_.size() && uploaded_[static_cast<std::size_t>(tile)] != 0) {
            into.push_back(quad);
        }
    }
    return into;
}

void GlPictureWidget::drawBlockRegions() {
    if (!layers_.overlay || !blocks_.isInitialized() || !blocks_.grid()) {
        return;
    }
    const double scale = devicePixelRatioF();
    const auto deviceWidth = static_cast<GLint>(std::lround(width() * scale));
    const auto deviceHeight = static_cast<GLint>(std::lround(height() * scale));
    const ViewRect& container = layers_.overlay->frame;
    for (const auto& [index, region] : layers_.overlay->regions) {
        const auto* drawing =
            region.lease ? dynamic_cast<const BlockTileDrawing*>(region.lease->pixelBuffer().get()) : nullptr;
        // A drawing composed for another grid would sample the wrong places in the current
        // texture, so its region is left out.
        if (drawing == nullptr || !(drawing->grid() == *blocks_.grid())) {
            continue;
        }
        // Edges are rounded, not widths, so regions that share an edge meet exactly. At scale 1.5,
        // a region from 1 to 2 covers pixels 2 to 3 and its neighbour starts at 3; a width rounded
        // by itself would be 2 and overlap it.
        const auto left = static_cast<GLint>(std::lround((container.x + region.frame.x) * scale));
        const auto top = static_cast<GLint>(std::lround((container.y + region.frame.y) * scale));
        const auto right = static_cast<GLint>(std::lround((container.x + region.frame.x + region.frame.width) * scale));
        const auto bottom =
            static_cast<GLint>(std::lround((container.y + region.frame.y + region.frame.height) * scale));
        if (right <= left || bottom <= top) {
            continue;
        }
        // OpenGL counts viewport rows from the bottom: in a widget 600 pixels high, a region
        // ending at 500 from the top starts at 100.
        glViewport(left, deviceHeight - bottom, right - left, bottom - top);
        const bool resampled = PixelSize{right - left, bottom - top} != drawing->size();
        const auto tiles = uploadedOnly(drawing->tiles(), tileScratch_);
        blocks_.draw(tiles, drawing->outlines(), drawing->size(), drawing->smooth() || resampled);
    }
    // The whole widget is the viewport again before the painter draws the layers above.
    glViewport(0, 0, deviceWidth, deviceHeight);
}

bool GlPictureWidget::event(QEvent* event) {
    const bool handled = QOpenGLWidget::event(event);
    propertyChanged(*this, *event);
    return handled;
}

void GlPictureWidget::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    surfaceResized();
}

void GlPictureWidget::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    surfaceShown(*this);
}

void GlPictureWidget::enterEvent(QEnterEvent* event) {
    QOpenGLWidget::enterEvent(event);
    pointerEntered(*this);
}

void GlPictureWidget::deleteTextures() {
    // The three names are generated together, so the first stands for all. The context must be
    // current; zeroing the names makes a second call do nothing.
    if (textures_[0] != 0) {
        glDeleteTextures(3, textures_.data());
        textures_.fill(0);
    }
}

void GlPictureWidget::upload(GLuint texture, GLenum format, int width, int height, const PixelBuffer::Plane& plane,
                             int bytesPerTexel, PixelSize& uploadedSize) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // OpenGL wants the row length in texels, not bytes: a stride of 2,048 bytes gives 2,048 for
    // luma but 1,024 for two-byte chroma. The stride must be a whole number of texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(plane.stride / static_cast<std::size_t>(bytesPerTexel)));
    const GLint internal = format == GL_BGRA ? GL_RGBA : static_cast<GLint>(format);
    if (uploadedSize != PixelSize{width, height}) {
        glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, plane.bytes.data());
        uploadedSize = {width, height};
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, plane.bytes.data());
    }
    // Pixel store settings belong to the context, so a leftover row length would skew later
    // uploads by other code.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

std::size_t GlPictureWidget::keptPictureBytes() const noexcept {
    // In the order of `textures_`: luma, chroma, BGRA. A 1920 × 1080 NV12 picture counts 2,073,600
    // + 960 × 540 × 2 = 3,110,400 bytes. After a change of layout both sets count, since neither
    // upload empties the other's textures.
    static constexpr std::array<std::size_t, 3> bytesPerTexel{1, 2, 4};
    std::size_t bytes = scratch_.pixels.capacity();
    for (std::size_t index = 0; index < sizes_.size(); ++index) {
        bytes += static_cast<std::size_t>(sizes_[index].width * sizes_[index].height) * bytesPerTexel[index];
    }
    return bytes;
}

void GlPictureWidget::emptyPictureTextures() {
    for (std::size_t index = 0; index < textures_.size(); ++index) {
        // Paints without a picture come here each time; once the sizes are empty there is nothing
        // left to do.
        if (textures_[index] == 0 || sizes_[index].isEmpty()) {
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, textures_[index]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        sizes_[index] = {};
    }
    uploadedRevision_ = ~std::uint64_t{0};
}

void GlPictureWidget::drawPicture(const PictureLayer& layer) {
    const auto& picture = layer.picture();
    if (!picture) {
        // The picture was taken away (its computer left or sleeps): the driver's copies of it, the
        // size of a whole picture, go too; a picture that comes back is uploaded afresh.
        emptyPictureTextures();
        return;
    }
    if (layer.hidden) {
        // Hiding keeps the textures, and a revision that arrives meanwhile stays pending until the
        // layer is shown.
        return;
    }
    const auto fit = PictureGeometry::aspectFitRect(picture->size(), layer.frame);
    if (!fit) {
        return;
    }
    const auto w = static_cast<int>(picture->size().width);
    const auto h = static_cast<int>(picture->size().height);
    QOpenGLShaderProgram& program = picture->layout() == PixelLayout::bgra ? *bgra_ : *nv12_;
    if (layer.pictureRevision() != uploadedRevision_) {
        uploadedRevision_ = layer.pictureRevision();
        if (picture->layout() == PixelLayout::bgra) {
            upload(textures_[2], GL_BGRA, w, h, picture->plane(0), 4, sizes_[2]);
        } else {
            upload(textures_[0], GL_LUMINANCE, w, h, picture->plane(0), 1, sizes_[0]);
            // Halves are rounded up so an odd last column or row keeps its chroma: 5 × 3 pixels
            // need 3 × 2 chroma texels.
            upload(textures_[1], GL_LUMINANCE_ALPHA, (w + 1) / 2, (h + 1) / 2, picture->plane(1), 2, sizes_[1]);
        }
    }
    program.bind();
    if (picture->layout() == PixelLayout::bgra) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures_[2]);
        program.setUniformValue("picture", 0);
    } else {
        const YCbCrConversion conversion = YCbCrConversion::forTags(picture->colourAttachments());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, textures_[1]);
        // Unit 0 is made active again because `upload` binds to whichever unit is active.
        glActiveTexture(GL_TEXTURE0);
        program.setUniformValue("luma", 0);
        program.setUniformValue("chroma", 1);
        program.setUniformValue("conversion", QMatrix3x3(conversion.matrix.data()));
        program.setUniformValue("lumaOffset", conversion.lumaOffset);
        program.setUniformValue("chromaOffset", conversion.chromaOffset);
    }
    const double bw = width();
    const double bh = height();
    // Widget coordinates become clip space, with y turned over: in an 800 × 600 widget, x = 200
    // gives -0.5 and y = 150 gives 0.5.
    const auto nx = [&](double x) { return static_cast<GLfloat>(x / bw * 2 - 1); };
    const auto ny = [&](double y) { return static_cast<GLfloat>(1 - y / bh * 2); };
    const std::array<GLfloat, 8> positions{nx(fit->minX()), ny(fit->minY()), nx(fit->maxX()), ny(fit->minY()),
                                           nx(fit->minX()), ny(fit->maxY()), nx(fit->maxX()), ny(fit->maxY())};
    // Same corner order as the positions: top left, top right, bottom left, bottom right. The
    // first uploaded row has texture coordinate 0, so pairing it with the top edge shows the
    // picture upright.
    static constexpr std::array<GLfloat, 8> texturePoints{0, 0, 1, 0, 0, 1, 1, 1};
    program.enableAttributeArray("position");
    program.enableAttributeArray("texturePoint");
    // The program keeps only a pointer to these arrays and the draw call reads them, so both must
    // live until `glDrawArrays` returns.
    program.setAttributeArray("position", positions.data(), 2);
    program.setAttributeArray("texturePoint", texturePoints.data(), 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableAttributeArray("position");
    program.disableAttributeArray("texturePoint");
    program.release();
}

} // namespace ov::rendering
