/*
 * Paints NV12 test surfaces byte by byte and uses the flat one to obtain a format description from
 * a real encoding session. Every painter starts from a locked surface with both planes mapped and
 * unlocks it before handing it out. The moving patterns depend only on the raster and the frame
 * index, so the same arguments give the same painted bytes. The probe creates a session, encodes
 * one frame and invalidates the session before it reads the result.
 */
#include "video/encoder/SyntheticPicture.h"

#include "video/encoder/CompressionSessionFactory.h"
#include "video/encoder/FrameOutcome.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov::video::SyntheticPicture {

namespace {

// The built-in remainder keeps the dividend's sign, so -3 modulo 64 would be -3; this gives 61,
// which keeps offsets valid for negative frame indices.
std::int64_t modulo(std::int64_t value, std::int64_t divisor) {
    const auto remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

/// A new NV12 surface of the raster, locked, with both plane addresses; none when any of that fails.
std::shared_ptr<DisplaySurface> lockedSurface(PixelSize raster) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, raster.width, raster.height).surface;
    // Locking is tried last, so a failure here leaves nothing to unlock.
    if (!surface || surface->surfacePlaneCount() < 2 || surface->lock() != 0) {
        return nullptr;
    }
    if (surface->baseAddressOfPlane(0) == nullptr || surface->baseAddressOfPlane(1) == nullptr) {
        surface->unlock();
        return nullptr;
    }
    return surface;
}

/// Sets every byte of the plane's rows, the padding included, to `value`.
void fillPlane(DisplaySurface& surface, std::size_t plane, std::uint8_t value) {
    std::memset(surface.baseAddressOfPlane(plane), value, surface.bytesPerRowOfPlane(plane) * surface.heightOfPlane(plane));
}

std::shared_ptr<DisplaySurface> unlocked(std::shared_ptr<DisplaySurface> surface) {
    surface->unlock();
    return surface;
}

} // namespace

std::shared_ptr<DisplaySurface> makeFlat(PixelSize raster) {
    auto surface = lockedSurface(raster);
    if (!surface) {
        return nullptr;
    }
    fillPlane(*surface, 0, 128);
    fillPlane(*surface, 1, 128);
    return unlocked(std::move(surface));
}

std::shared_ptr<DisplaySurface> make(PixelSize raster, std::int64_t frameIndex) {
    auto surface = lockedSurface(raster);
    if (!surface) {
        return nullptr;
    }
    const auto width = surface->width();
    std::vector<std::uint8_t> pattern(static_cast<std::size_t>(width));
    for (std::int64_t i = 0; i < width; ++i) {
        // Column 0 is bright through the first test (0 mod 13 is 0), column 35 through the second
        // (35 / 7 is 5, a multiple of 5), and column 7 is dark.
        pattern[static_cast<std::size_t>(i)] = i % 13 > 1 && (i / 7) % 5 != 0 ? 16 : 235;
    }
    // Reducing the index before multiplying avoids overflow without changing the result: at width
    // 1920, frame 250 shifts by 2000 mod 1920, or 80.
    const auto frameShift = modulo(modulo(frameIndex, width) * 8, width);
    auto* luma = surface->baseAddressOfPlane(0);
    const auto lumaStride = surface->bytesPerRowOfPlane(0);
    for (std::size_t y = 0; y < surface->heightOfPlane(0); ++y) {
        // Two neighbouring rows share a rotation. At width 1920, row 4 of frame 1 gets 2 × 37 + 8,
        // or 82.
        const auto rotation = static_cast<std::size_t>(
            modulo(modulo(static_cast<std::int64_t>(y / 2), width) * 37 + frameShift, width));
        auto* row = luma + y * lumaStride;
        // With a rotation of 82 and width 1920, the first copy writes 1838 bytes and the second
        // puts the skipped 82 behind them.
        std::copy(pattern.begin() + static_cast<std::ptrdiff_t>(rotation), pattern.end(), row);
        std::copy(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(rotation),
                  row + (pattern.size() - rotation));
    }
    auto* chroma = surface->baseAddressOfPlane(1);
    const auto chromaStride = surface->bytesPerRowOfPlane(1);
    const auto frameBand = modulo(frameIndex, 64);
    for (std::size_t y = 0; y < surface->heightOfPlane(1); ++y) {
        // Frame 40, row 30 gives 70 mod 64, or 6, and is neutral. Both terms are reduced before
        // the addition, so it cannot overflow.
        const bool neutral = modulo(frameBand + static_cast<std::int64_t>(y % 64), 64) < 32;
        std::memset(chroma + y * chromaStride, neutral ? 128 : 112, chromaStride);
    }
    return unlocked(std::move(surface));
}

std::shared_ptr<DisplaySurface> makeHalves(PixelSize raster, std::int64_t frameIndex) {
    auto surface = lockedSurface(raster);
    if (!surface) {
        return nullptr;
    }
    const auto left = static_cast<std::size_t>(surface->width() / 2);
    // The grey runs from 40 to 175 and repeats after 16 frames, so it stays below the right half's
    // 200.
    const auto level = static_cast<std::uint8_t>(modulo(modulo(frameIndex, 16) * 9 + 40, 256));
    auto* luma = surface->baseAddressOfPlane(0);
    const auto stride = surface->bytesPerRowOfPlane(0);
    for (std::size_t y = 0; y < surface->heightOfPlane(0); ++y) {
        auto* row = luma + y * stride;
        std::memset(row, level, left);
        std::memset(row + left, 200, stride - left);
    }
    fillPlane(*surface, 1, 128);
    return unlocked(std::move(surface));
}

std::optional<CompressedFormatDescription> firstFormat(PixelSize raster, LogSink& log,
                                                      const std::function<void()>& created) {
    constexpr auto probeBitRate = BitRate::megabitsPerSecond(20);
    constexpr FrameRate probeFrameRate{60};
    // Each early exit up to the session's creation calls the callback itself, so a caller waiting
    // for it is released on failure too.
    if (!CompressionSettings::isEncodable(raster, CompressedCodec::h264)) {
        created();
        return std::nullopt;
    }
    CreatedCompressionSession made;
    try {
        const auto settings = CompressionSettings::make(CompressedCodec::h264, raster, probeBitRate, probeFrameRate, false,
                                                        ColourTags::desktop, false);
        made = CompressionSessionFactory::make(settings, false, log);
    } catch (const FrameEncoderFailure&) {
        created();
        return std::nullopt;
    }
    // Kept outside the try block, so an exception from the callback cannot lead to a second call
    // in the handler.
    created();
    auto& session = *made.session;
    const auto picture = makeFlat(raster);
    if (!picture) {
        session.invalidate();
        return std::nullopt;
    }
    // Completion is requested because no further frame follows that could push this one out.
    const auto outcome = FrameOutcome::encoding(*picture, 0, probeFrameRate, session, true);
    // Done before the outcome is examined, so the exits below need no cleanup of their own.
    session.invalidate();
    const auto* encoded = std::get_if<FrameOutcome::Encoded>(&outcome.value);
    if (encoded == nullptr || !encoded->format) {
        return std::nullopt;
    }
    return *encoded->format;
}

} // namespace ov::video::SyntheticPicture
