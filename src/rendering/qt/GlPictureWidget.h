#pragma once

#include "ports/frame/PixelBuffer.h"
#include "rendering/qt/SurfaceWidget.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <array>
#include <cstdint>
#include <memory>

class QOpenGLShaderProgram;

namespace ov::rendering {

class PictureLayer;

/// The surface widget for machines with OpenGL in hardware: it uploads each new NV12 picture into
/// two textures made once for its size (luma, interleaved chroma; BGRA into one) with
/// `glTexSubImage2D`, converts it in a shader with the matrix its colour tags ask for, and paints
/// the overlays and the cursor above it with QPainter. A picture replaced before a paint is never
/// uploaded. Each buffer swap is reported to the view with the picture revision it drew.
class GlPictureWidget final : public QOpenGLWidget, public SurfaceWidget, protected QOpenGLFunctions {
public:
    GlPictureWidget(GlSurfaceView& view, SurfaceLayers& layers);
    ~GlPictureWidget() override;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void deleteTextures();
    void upload(GLuint texture, GLenum format, int width, int height, const PixelBuffer::Plane& plane, int bytesPerTexel,
                PixelSize& uploadedSize);
    void drawPicture(const PictureLayer& layer);

    SurfaceLayers& layers_;
    std::unique_ptr<QOpenGLShaderProgram> nv12_;
    std::unique_ptr<QOpenGLShaderProgram> bgra_;
    std::array<GLuint, 3> textures_{};
    std::array<PixelSize, 3> sizes_{};
    std::uint64_t uploadedRevision_ = ~std::uint64_t{0};
    std::uint64_t drawnRevision_ = 0;
    BgraImage scratch_;
};

} // namespace ov::rendering
