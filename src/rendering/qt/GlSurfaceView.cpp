#include "rendering/qt/GlSurfaceView.h"

#include "rendering/picture/PictureGeometry.h"
#include "rendering/qt/PictureArea.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/qt/TimerRefreshSource.h"
#include "rendering/surface/ColourConversion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMatrix3x3>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <array>

namespace ov::rendering {

namespace {

constexpr const char* vertexSource = R"(
attribute vec2 position;
attribute vec2 texturePoint;
varying vec2 sampleAt;
void main() {
    sampleAt = texturePoint;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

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

QImage imageOf(const BgraImage& image) {
    return QImage(image.pixels.data(), static_cast<int>(image.size.width), static_cast<int>(image.size.height),
                  static_cast<qsizetype>(image.stride()), QImage::Format_ARGB32_Premultiplied);
}

QRectF qrect(const ViewRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

} // namespace

/// The widget itself; it draws the layers of its view and tells the view about its events.
class GlSurfaceWidget final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    GlSurfaceWidget(GlSurfaceView& view, SurfaceLayers& layers) : view_(&view), layers_(layers) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Picture"));
    }
    ~GlSurfaceWidget() override {
        if (isValid()) {
            makeCurrent();
            deleteTextures();
            doneCurrent();
        }
    }
    void detach() { view_ = nullptr; }

protected:
    void initializeGL() override {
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
        uploadedRevision_ = ~std::uint64_t{0};
        glGenTextures(3, textures_.data());
        for (const GLuint texture : textures_) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    void paintGL() override {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawPicture(layers_.picture);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (layers_.overlay) {
            const ViewRect& container = layers_.overlay->frame;
            painter.save();
            painter.setClipRect(qrect(container));
            for (const auto& [index, region] : layers_.overlay->regions) {
                if (!region.lease || !region.lease->pixelBuffer()) {
                    continue;
                }
                convertToBgra(*region.lease->pixelBuffer(), scratch_);
                painter.drawImage(qrect({container.x + region.frame.x, container.y + region.frame.y, region.frame.width,
                                         region.frame.height}),
                                  imageOf(scratch_));
            }
            painter.restore();
        }
        if (layers_.wholePicture && !layers_.wholePicture->hidden && layers_.wholePicture->picture()) {
            const auto& picture = *layers_.wholePicture->picture();
            if (const auto fit = PictureGeometry::aspectFitRect(picture.size(), layers_.wholePicture->frame)) {
                convertToBgra(picture, scratch_);
                painter.drawImage(qrect(*fit), imageOf(scratch_));
            }
        }
        if (!layers_.cursor.hidden && layers_.cursor.image) {
            painter.drawImage(qrect(layers_.cursor.frame), imageOf(*layers_.cursor.image));
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        QOpenGLWidget::resizeEvent(event);
        if (view_ != nullptr) {
            view_->frameSizeDidChange();
        }
    }
    void showEvent(QShowEvent* event) override {
        QOpenGLWidget::showEvent(event);
        if (view_ != nullptr) {
            if (window()->windowHandle() != nullptr && !screenWatch_) {
                screenWatch_ = connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] {
                    if (view_ != nullptr && view_->environmentDidChange) {
                        view_->environmentDidChange();
                    }
                });
            }
            view_->didMoveToWindow();
        }
    }
    void enterEvent(QEnterEvent* event) override {
        QOpenGLWidget::enterEvent(event);
        if (view_ != nullptr) {
            setCursor(view_->showsLocalPointer ? Qt::ArrowCursor : Qt::BlankCursor);
        }
    }

private:
    void deleteTextures() {
        if (textures_[0] != 0) {
            glDeleteTextures(3, textures_.data());
            textures_.fill(0);
        }
    }

    void upload(GLuint texture, GLenum format, int width, int height, const PixelBuffer::Plane& plane, int bytesPerTexel,
                PixelSize& uploadedSize) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(plane.stride / static_cast<std::size_t>(bytesPerTexel)));
        const GLint internal = format == GL_BGRA ? GL_RGBA : static_cast<GLint>(format);
        if (uploadedSize != PixelSize{width, height}) {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, plane.bytes.data());
            uploadedSize = {width, height};
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, plane.bytes.data());
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void drawPicture(const PictureLayer& layer) {
        const auto& picture = layer.picture();
        if (layer.hidden || !picture) {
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
            glActiveTexture(GL_TEXTURE0);
            program.setUniformValue("luma", 0);
            program.setUniformValue("chroma", 1);
            program.setUniformValue("conversion", QMatrix3x3(conversion.matrix.data()));
            program.setUniformValue("lumaOffset", conversion.lumaOffset);
            program.setUniformValue("chromaOffset", conversion.chromaOffset);
        }
        const double bw = width();
        const double bh = height();
        const auto nx = [&](double x) { return static_cast<GLfloat>(x / bw * 2 - 1); };
        const auto ny = [&](double y) { return static_cast<GLfloat>(1 - y / bh * 2); };
        const std::array<GLfloat, 8> positions{nx(fit->minX()), ny(fit->minY()), nx(fit->maxX()), ny(fit->minY()),
                                               nx(fit->minX()), ny(fit->maxY()), nx(fit->maxX()), ny(fit->maxY())};
        static constexpr std::array<GLfloat, 8> texturePoints{0, 0, 1, 0, 0, 1, 1, 1};
        program.enableAttributeArray("position");
        program.enableAttributeArray("texturePoint");
        program.setAttributeArray("position", positions.data(), 2);
        program.setAttributeArray("texturePoint", texturePoints.data(), 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        program.disableAttributeArray("position");
        program.disableAttributeArray("texturePoint");
        program.release();
    }

    GlSurfaceView* view_;
    SurfaceLayers& layers_;
    std::unique_ptr<QOpenGLShaderProgram> nv12_;
    std::unique_ptr<QOpenGLShaderProgram> bgra_;
    std::array<GLuint, 3> textures_{};
    std::array<PixelSize, 3> sizes_{};
    std::uint64_t uploadedRevision_ = ~std::uint64_t{0};
    BgraImage scratch_;
    QMetaObject::Connection screenWatch_;
};

GlSurfaceView::GlSurfaceView(SurfaceLayers& layers) : VideoSurfaceView(layers), widget_(new GlSurfaceWidget(*this, layers)) {
    QObject::connect(widget_.data(), &QOpenGLWidget::frameSwapped, widget_.data(), [this] { ++swaps_; });
}

GlSurfaceView::~GlSurfaceView() {
    if (widget_) {
        widget_->detach();
        delete widget_.data();
    }
}

QWidget* GlSurfaceView::widget() const { return widget_.data(); }

ViewRect GlSurfaceView::bounds() const {
    if (!widget_) {
        return {};
    }
    return {0, 0, static_cast<double>(widget_->width()), static_cast<double>(widget_->height())};
}

double GlSurfaceView::backingScale() const { return widget_ ? widget_->devicePixelRatioF() : 1.0; }

bool GlSurfaceView::hasWindow() const { return widget_ && widget_->window()->isVisible(); }

std::optional<StageVector> GlSurfaceView::toStage(ViewPoint point) const {
    if (!widget_) {
        return std::nullopt;
    }
    const QPointF global = widget_->mapToGlobal(QPointF(point.x, point.y));
    return StageVector{global.x(), global.y()};
}

void GlSurfaceView::pictureRectDidLayout() {
    if (widget_) {
        PictureArea::publish(*widget_, pictureRect());
    }
}

void GlSurfaceView::layersChanged() {
    if (widget_) {
        widget_->update();
    }
}

RefreshSourceMaker GlSurfaceView::refreshSourceMaker() {
    QPointer<GlSurfaceWidget> widget = widget_;
    return [widget](std::function<void(RefreshSource::Refresh)> onRefresh) -> std::unique_ptr<RefreshSource> {
        if (!widget) {
            return nullptr;
        }
        const QScreen* screen = widget->screen();
        const double rate = screen != nullptr ? screen->refreshRate() : 60.0;
        return std::make_unique<TimerRefreshSource>(rate, std::move(onRefresh));
    };
}

std::optional<std::string> GlSurfaceView::screenID() const {
    return widget_ ? ScreenDescriptionReader::screenID(widget_->screen()) : std::nullopt;
}

bool GlSurfaceView::isWindowHidden() const {
    return widget_ && widget_->window()->isVisible() && widget_->window()->isMinimized();
}

bool GlSurfaceView::isMouseOver() const {
    return widget_ && widget_->isVisible() && widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos()));
}

void GlSurfaceView::setPointerShape(bool arrow) {
    if (widget_) {
        widget_->setCursor(arrow ? Qt::ArrowCursor : Qt::BlankCursor);
    }
}

void GlSurfaceView::hidePointerUntilMouseMoves() { setPointerShape(showsLocalPointer); }

double GlSurfaceView::uptimeSeconds() const { return monotonicSeconds(); }

} // namespace ov::rendering
