// Per-frame cost of getting an NV12 picture onto a surface, at 1080p and 4K: the upload of its two
// planes into OpenGL textures (where an OpenGL context can be made: Qt's offscreen platform, or a
// display with Mesa), and the headless presenter's conversion to BGRA in memory. Each is printed
// against the machine's own limit measured in the same run: a memcpy of the same bytes.
#include "ports/testing/OwnedPicture.h"
#include "rendering/surface/ColourConversion.h"

#include "support/CallMeasure.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ov;

/// An NV12 picture of a luma ramp over flat chroma.
testing::OwnedPicture nv12Picture(PixelSize size) {
    testing::OwnedPicture picture(size, PixelLayout::nv12VideoRange,
                                  wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::sRGB,
                                                       wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left});
    auto& luma = picture.bytes(0);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = static_cast<std::uint8_t>(16 + i % 219);
    }
    std::fill(picture.bytes(1).begin(), picture.bytes(1).end(), std::uint8_t{128});
    return picture;
}

#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif
#ifndef GL_LUMINANCE_ALPHA
#define GL_LUMINANCE_ALPHA 0x190A
#endif

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    const bool hasGL = context.create() && context.makeCurrent(&surface);
    if (!hasGL) {
        fmt::print("no OpenGL context here: texture uploads are not measured\n");
    }

    for (const PixelSize size : {PixelSize{1920, 1080}, PixelSize{3840, 2160}}) {
        const testing::OwnedPicture picture = nv12Picture(size);
        const std::size_t bytes = static_cast<std::size_t>(size.width * size.height * 3 / 2);
        std::vector<std::uint8_t> source(bytes, 1);
        std::vector<std::uint8_t> target(bytes);
        const std::uint64_t calls = size.width > 2000 ? 30 : 100;
        const bench::Measure copy = bench::measure(calls, [&] {
            std::memcpy(target.data(), source.data(), bytes);
            source[0] = target[bytes - 1];
        });
        const auto line = [&](const char* what, bench::Measure m) {
            fmt::print("{:<34} {}x{}  {:9.3f} ms/frame  {:5.2f} allocations/frame  {:6.2f}x memcpy of the frame ({:.3f} ms)\n",
                       what, size.width, size.height, m.nanosecondsPerCall / 1e6, m.allocationsPerCall,
                       m.nanosecondsPerCall / copy.nanosecondsPerCall, copy.nanosecondsPerCall / 1e6);
        };
        if (hasGL) {
            QOpenGLFunctions* gl = context.functions();
            GLuint textures[2] = {0, 0};
            gl->glGenTextures(2, textures);
            const int w = static_cast<int>(size.width);
            const int h = static_cast<int>(size.height);
            gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl->glBindTexture(GL_TEXTURE_2D, textures[0]);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
            gl->glBindTexture(GL_TEXTURE_2D, textures[1]);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w / 2, h / 2, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                             nullptr);
            const bench::Measure upload = bench::measure(calls, [&] {
                gl->glBindTexture(GL_TEXTURE_2D, textures[0]);
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                                    picture.plane(0).bytes.data());
                gl->glBindTexture(GL_TEXTURE_2D, textures[1]);
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w / 2, h / 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                                    picture.plane(1).bytes.data());
                gl->glFinish();
            });
            line("NV12 upload to two textures", upload);
            gl->glDeleteTextures(2, textures);
        }
        rendering::BgraImage converted;
        const bench::Measure convert = bench::measure(calls, [&] { rendering::convertToBgra(picture, converted); });
        line("NV12 to BGRA in memory (headless)", convert);
    }
    return 0;
}
