/*
 * Derives codec, pixel layout, rates and rasters from a stream's encoding, which is either a raw
 * layout or a compressed encoding. Most accessors ask compressedEncoding() first and treat its
 * null as raw. A profile is built by make(), may gain or lose a tile layer as a copy, and becomes
 * an encoder's order through compressionTarget(). StreamRasterFit works out picture sizes on its
 * own, without a profile.
 */
#include "core/stream/StreamProfile.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

CodecKind StreamEncoding::codec() const noexcept {
    if (const auto* compressed = compressedEncoding()) {
        return compressed->codec == CompressedCodec::hevc ? CodecKind::hevc : CodecKind::h264;
    }
    return CodecKind::raw;
}

PixelLayout StreamEncoding::pixelLayout() const noexcept {
    if (const auto* layout = std::get_if<PixelLayout>(&value)) {
        return *layout;
    }
    return PixelLayout::nv12VideoRange;
}

CompressionTarget CompressionTarget::make(PixelSize raster, ColourTags colourTags, StreamEncoding encoding,
                                          bool requiresHardware, std::optional<PixelSize> sourceRaster,
                                          std::optional<TileGrid> tileGrid) {
    return CompressionTarget{raster, colourTags, std::move(encoding), requiresHardware, sourceRaster.value_or(raster),
                             std::move(tileGrid)};
}

std::optional<BitRate> CompressionTarget::averageBitRate() const noexcept {
    if (const auto* compressed = encoding.compressedEncoding()) {
        return compressed->averageBitRate;
    }
    return std::nullopt;
}

bool CompressionTarget::isRetuning(const CompressionTarget& other) const noexcept {
    const auto* mine = encoding.compressedEncoding();
    const auto* theirs = other.encoding.compressedEncoding();
    // The null tests come first and guard the dereferences after them. Two raw targets are
    // therefore never a retune, even when they are equal.
    return mine != nullptr && theirs != nullptr && raster == other.raster && colourTags == other.colourTags &&
           requiresHardware == other.requiresHardware && mine->codec == theirs->codec &&
           mine->usesLowLatencyRateControl == theirs->usesLowLatencyRateControl;
}

StreamProfile StreamProfile::make(QualityLevel level, PixelSize raster, ColourTags colourTags, StreamEncoding encoding,
                                  std::optional<PixelSize> captureRaster, std::optional<TileLayerProfile> tileLayer) {
    // Capture and keepsLayer are worked out before the moves below, so neither reads a moved-from
    // object. A layer given with a raw encoding is dropped, yet its grid still sets the capture
    // raster.
    const PixelSize capture = tileLayer ? tileLayer->grid().raster() : captureRaster.value_or(raster);
    const bool keepsLayer = !encoding.isRaw();
    return StreamProfile{level, raster, colourTags, std::move(encoding), capture,
                         keepsLayer ? std::move(tileLayer) : std::nullopt};
}

StreamProfile StreamProfile::layered(const std::optional<TileLayerProfile>& layer) const {
    // An absent layer leaves the profile as it is, including a layer it already has;
    // withoutTileLayer() is the way to remove one.
    if (!layer || encoding.isRaw()) {
        return *this;
    }
    auto copy = *this;
    copy.tileLayer = layer;
    copy.captureRaster = layer->grid().raster();
    return copy;
}

StreamProfile StreamProfile::withoutTileLayer() const {
    auto copy = *this;
    // The capture raster stays at the size the layer's grid gave it.
    copy.tileLayer.reset();
    return copy;
}

std::optional<FrameRate> StreamProfile::frameRateLimit() const noexcept {
    if (const auto* compressed = encoding.compressedEncoding()) {
        return compressed->frameRateLimit;
    }
    return std::nullopt;
}

// Raw streams carry no limit and count as 60 frames per second, the same rate wireBitRate() uses
// for them.
FrameRate StreamProfile::frameRate() const noexcept { return frameRateLimit().value_or(FrameRate(60)); }

std::optional<BitRate> StreamProfile::averageBitRate() const noexcept {
    if (const auto* compressed = encoding.compressedEncoding()) {
        return compressed->averageBitRate;
    }
    return std::nullopt;
}

BitRate StreamProfile::wireBitRate() const noexcept {
    if (const auto* compressed = encoding.compressedEncoding()) {
        return compressed->averageBitRate;
    }
    const std::int64_t bytes = rawFrameByteCount(encoding.pixelLayout(), raster);
    // A raw frame of 1,000,000 bytes gives 480,000,000 bits per second.
    return BitRate(multiplyingSaturating(bytes, std::int64_t{8 * 60}));
}

CompressionTarget StreamProfile::compressionTarget() const {
    // The capture raster becomes the source raster, so the encoder has to scale whenever it
    // differs from the stream's raster. Hardware is not required here.
    return CompressionTarget{raster, colourTags, encoding, false, captureRaster,
                             tileLayer ? std::optional(tileLayer->grid()) : std::nullopt};
}

PixelSize StreamRasterFit::bound(PixelSize raster, std::optional<PixelSize> bound) noexcept {
    if (!bound) {
        return raster;
    }
    // Each side is clipped on its own, so the shape may change: 1920 × 1080 within 1000 × 2000
    // gives 1000 × 1080. fit() is the one that keeps the proportions.
    return {std::min(raster.width, bound->width), std::min(raster.height, bound->height)};
}

PixelSize StreamRasterFit::fit(PixelSize size, PixelSize bound) noexcept {
    if (size.width < 2 || size.height < 2 || bound.width < 2 || bound.height < 2) {
        return {2, 2};
    }
    __extension__ using Wide = __int128; // products of two 64-bit sides
    std::int64_t width = 0;
    std::int64_t height = 0;
    // A picture that already fits is never enlarged, only trimmed to even sides.
    if (size.width <= bound.width && size.height <= bound.height) {
        width = size.width;
        // Cross products compare the two shapes without rounding. 1920 × 1080 into 1280 × 1024 is
        // limited by width and gives 1280 × 720.
        height = size.height;
    } else if (static_cast<Wide>(size.width) * bound.height >= static_cast<Wide>(size.height) * bound.width) {
        width = bound.width;
        height = static_cast<std::int64_t>(static_cast<Wide>(size.height) * bound.width / size.width);
    } else {
        width = static_cast<std::int64_t>(static_cast<Wide>(size.width) * bound.height / size.height);
        height = bound.height;
        // A very narrow picture can round below 2: 10 × 10000 into 100 × 1000 gives width 1, which
        // is raised to 2.
        if (width < 2) {
            return {2, bound.height - bound.height % 2};
        }
    }
    width -= width % 2;
    // Heights of 0 to 2 become 2, since rounding down to even would turn 1 into 0.
    height = height < 3 ? 2 : height - height % 2;
    return {width, height};
}

} // namespace ov

std::size_t std::hash<ov::StreamEncoding>::operator()(const ov::StreamEncoding& encoding) const noexcept {
    if (const auto* compressed = encoding.compressedEncoding()) {
        // The leading 1, against 0 for raw, keeps the two kinds apart in the hash. A refinement is
        // mixed in only when present.
        std::size_t seed = ov::hashValues(1, compressed->codec, compressed->averageBitRate, compressed->frameRateLimit,
                                          compressed->usesLowLatencyRateControl);
        if (compressed->refinement) {
            ov::hashCombine(seed, ov::hashValues(compressed->refinement->bitRate, compressed->refinement->stillness,
                                                 compressed->refinement->frameCount));
        }
        return seed;
    }
    return ov::hashValues(0, encoding.pixelLayout());
}

std::size_t std::hash<ov::StreamProfile>::operator()(const ov::StreamProfile& p) const noexcept {
    return ov::hashValues(p.level, p.raster, p.colourTags, p.encoding, p.captureRaster, p.tileLayer);
}

std::size_t std::hash<ov::CompressionTarget>::operator()(const ov::CompressionTarget& t) const noexcept {
    return ov::hashValues(t.raster, t.colourTags, t.encoding, t.requiresHardware, t.sourceRaster, t.tileGrid);
}
