#pragma once

#include <string_view>

namespace ov::rendering {

/// How the on-screen surface paints its pictures: with OpenGL (a hardware renderer), or into the
/// window's backing store (a software renderer, or no OpenGL at all).
enum class SurfacePainter { openGL, raster };

/// Whether an OpenGL renderer string names one of Mesa's software renderers (llvmpipe, softpipe,
/// the classic software rasteriser). Case does not matter.
bool isSoftwareRenderer(std::string_view renderer) noexcept;

/// The painter for this machine, decided once per process on the GUI thread: raster when Mesa is
/// told to render in software (LIBGL_ALWAYS_SOFTWARE), when no OpenGL context can be made, or when
/// the context's renderer is a software one; OpenGL otherwise.
SurfacePainter surfacePainterForThisMachine();

/// Whether a surface draws BC7 tiles from BPTC textures of its own context instead of showing the
/// processor's pixels: only where the context takes BPTC blocks, and then where its renderer is in
/// hardware or `forced` (a software renderer decodes a block for every texel it samples).
bool choosesBlockTextures(bool offersBptc, std::string_view renderer, bool forced) noexcept;

/// The developer switch ORVANE_BLOCK_TEXTURES=1: the block path (and the OpenGL painter it needs)
/// even under a software renderer, for tests and benchmarks under a virtual X server.
bool blockTexturesForced() noexcept;

} // namespace ov::rendering
