/*
 * Settles once per process whether pictures go through OpenGL or the window's backing store,
 * asking the cheapest source first. The developer switch wins, then Mesa's environment variable,
 * and only then is a throwaway context made to read its renderer string. The same string match
 * also helps decide whether a surface may draw from block textures.
 */
#include "rendering/qt/SurfacePainter.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace ov::rendering {

bool isSoftwareRenderer(std::string_view renderer) noexcept {
    std::string lower(renderer);
    // `std::tolower` is undefined for negative values, so each character passes through as
    // unsigned.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 4> names{"llvmpipe", "softpipe", "software rasterizer", "swrast"};
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

bool choosesBlockTextures(bool offersBptc, std::string_view renderer, bool forced) noexcept {
    // `forced` stands in for a hardware renderer but never for missing BPTC support; an empty
    // renderer string does not count as hardware.
    return offersBptc && (forced || (!renderer.empty() && !isSoftwareRenderer(renderer)));
}

bool blockTexturesForced() noexcept {
    const char* value = std::getenv("ORVANE_BLOCK_TEXTURES");
    return value != nullptr && std::string_view(value) == "1";
}

namespace {

SurfacePainter probe() {
    if (blockTexturesForced()) {
        return SurfacePainter::openGL;
    }
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and "0" go on to the probe; any other text, even "false", means raster.
    if (software != nullptr && *software != '\0' && std::string_view(software) != "0") {
        return SurfacePainter::raster;
    }
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        return SurfacePainter::raster;
    }
    // The string belongs to the context, so it is examined before the context is released.
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const bool inSoftware = renderer == nullptr || isSoftwareRenderer(renderer);
    context.doneCurrent();
    return inSoftware ? SurfacePainter::raster : SurfacePainter::openGL;
}

} // namespace

SurfacePainter surfacePainterForThisMachine() {
    static const SurfacePainter chosen = probe();
    return chosen;
}

} // namespace ov::rendering
