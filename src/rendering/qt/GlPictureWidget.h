#pragma once

#include "ports/frame/PixelBuffer.h"
#include "ports/tiles/BlockTileSurface.h"
#include "rendering/qt/BlockTileRenderer.h"
#include "rendering/qt/SurfaceWidget.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class QOpenGLShaderProgram;

namespace ov::rendering {

class PictureLayer;
class GlPictureWidget;

/// The block side of a `GlPictureWidget`, shared with the tile composers that draw on it: uploads
/// are queued under a short lock from any thread and applied on the main thread at once (not at
/// the next paint), each answered when its blocks reached the widget's texture. It takes blocks
/// while the widget's context was chosen for them and has not been lost; a widget gone or a context
/// lost answers `contextLost`. A context lost while its texture held blocks is answered to the next
/// upload even when a new context has taken its place by then (moving the widget into another
/// window does both at once): the composer learns that what it drew is gone. Once the program's
/// application is gone there is no main thread to answer on: uploads are then answered
/// `contextLost`, in order, from a short-lived thread of the surface's own.
class GlBlockSurface final : public BlockTileSurface, public std::enable_shared_from_this<GlBlockSurface> {
public:
    explicit GlBlockSurface(GlPictureWidget& widget) : widget_(&widget) {}

    bool takesBlocks() const override { return takes_.load(std::memory_order_acquire); }
    void upload(BlockTileUpload blocks, Completion done) override;

    /// Main thread: the widget's context took (or stopped taking) blocks.
    void setTakesBlocks(bool takes) { takes_.store(takes, std::memory_order_release); }
    /// Main thread: the context went, and with it the blocks its texture held.
    void blocksLost() {
        setTakesBlocks(false);
        lostUnanswered_ = true;
    }

private:
    void applyQueued();
    /// Answers `unanswered_` until none is left; on the thread started for them.
    void answerUnanswered();

    QPointer<GlPictureWidget> widget_;
    std::atomic<bool> takes_{false};
    /// Main thread: blocks were lost and no upload has been answered `contextLost` since.
    bool lostUnanswered_ = false;
    std::mutex mutex_;
    std::vector<std::pair<BlockTileUpload, Completion>> queued_;
    std::vector<std::pair<BlockTileUpload, Completion>> applying_;
    /// Under `mutex_`: uploads to answer with no application left, and whether a thread answers them.
    std::vector<Completion> unanswered_;
    bool answering_ = false;
};

/// The surface widget for machines with OpenGL in hardware: it uploads each new NV12 picture into
/// two textures made once for its size (luma, interleaved chroma; BGRA into one) with
/// `glTexSubImage2D`, converts it in a shader with the matrix its colour tags ask for, and paints
/// the overlays, the readout picture and the cursor above it with QPainter. A picture replaced
/// before a paint is never uploaded. Each buffer swap is reported to the view with the picture
/// revision it drew.
class GlPictureWidget final : public QOpenGLWidget, public SurfaceWidget, protected QOpenGLFunctions {
public:
    GlPictureWidget(GlSurfaceView& view, SurfaceLayers& layers, BlockPathOptions blockPath = {});
    ~GlPictureWidget() override;

    /// The widget's block side; it outlives the widget for those that hold it.
    const std::shared_ptr<GlBlockSurface>& blockSurface() const noexcept { return blockSurface_; }
    /// Main thread: puts the blocks into the block texture (made for their grid when it changes).
    BlockUploadOutcome applyUpload(const BlockTileUpload& blocks);

    /// The picture textures' bytes as uploaded, and the overlay scratch.
    std::size_t keptPictureBytes() const noexcept override;

protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void deleteTextures();
    /// Gives the picture textures' storage back, keeping their names, once no picture is shown.
    void emptyPictureTextures();
    void upload(GLuint texture, GLenum format, int width, int height, const PixelBuffer::Plane& plane, int bytesPerTexel,
                PixelSize& uploadedSize);
    void drawPicture(const PictureLayer& layer);
    void drawBlockRegions();
    void contextLost();
    /// Says once for the program why the renderer refused its last call.
    void reportBlockFailure() const;
    /// The quads whose tile reached the current texture.
    std::span<const BlockTileQuad> uploadedOnly(const std::vector<BlockTileQuad>& quads, std::vector<BlockTileQuad>& into);

    SurfaceLayers& layers_;
    std::unique_ptr<QOpenGLShaderProgram> nv12_;
    std::unique_ptr<QOpenGLShaderProgram> bgra_;
    std::array<GLuint, 3> textures_{};
    std::array<PixelSize, 3> sizes_{};
    std::uint64_t uploadedRevision_ = ~std::uint64_t{0};
    std::uint64_t drawnRevision_ = 0;
    BgraImage scratch_;
    BlockTileRenderer blocks_;
    std::shared_ptr<BlockPathReports> blockReports_;
    /// One flag per tile of the texture's grid: its blocks arrived since the texture was made.
    std::vector<std::uint8_t> uploaded_;
    std::vector<BlockTileQuad> tileScratch_;
    std::shared_ptr<GlBlockSurface> blockSurface_;
};

} // namespace ov::rendering
