/*
 * Translates between the wire's stream announcement and the stream profile used inside the
 * application. from accepts what it reads, substituting defaults or capping where a value has no
 * direct counterpart, while announcement checks sizes and counts first and throws rather than
 * write a stream the wire cannot carry. The helpers above them map colour tags and quality levels
 * in both directions. Some profile settings have no field in the announcement, so from fills them
 * with fixed choices.
 */
#include "application/handshake/AnnouncedStream.h"

#include "core/format/TileGrid.h"
#include "core/format/TileLayerProfile.h"

#include <algorithm>
#include <limits>

namespace ov {
namespace {

// Each tag is mapped on its own, so one unknown value becomes unspecified without disturbing the
// other two.
ColourTags colourTags(const wire::WireColourTags& tags) noexcept {
    ColourTags result;
    result.primaries = tags.primaries == wire::WireColourPrimaries::bt709   ? ColourPrimaries::bt709
                       : tags.primaries == wire::WireColourPrimaries::p3D65 ? ColourPrimaries::displayP3
                                                                            : ColourPrimaries::unspecified;
    result.transfer = tags.transfer == wire::WireTransferFunction::bt709  ? TransferFunction::bt709
                      : tags.transfer == wire::WireTransferFunction::sRGB ? TransferFunction::sRGB
                                                                          : TransferFunction::unspecified;
    result.matrix = tags.matrix == wire::WireYCbCrMatrix::bt709   ? YCbCrMatrix::bt709
                    : tags.matrix == wire::WireYCbCrMatrix::bt601 ? YCbCrMatrix::bt601
                                                                  : YCbCrMatrix::unspecified;
    return result;
}

// Unspecified tags are left at the wire structure's own defaults. The switches list every named
// value without a default branch, which lets a compiler warn when an enumerator is added but not
// mapped.
wire::WireColourTags wireColourTags(const ColourTags& tags) noexcept {
    wire::WireColourTags result;
    switch (tags.primaries) {
    case ColourPrimaries::bt709: result.primaries = wire::WireColourPrimaries::bt709; break;
    case ColourPrimaries::displayP3: result.primaries = wire::WireColourPrimaries::p3D65; break;
    case ColourPrimaries::unspecified: break;
    }
    switch (tags.transfer) {
    case TransferFunction::bt709: result.transfer = wire::WireTransferFunction::bt709; break;
    case TransferFunction::sRGB: result.transfer = wire::WireTransferFunction::sRGB; break;
    case TransferFunction::unspecified: break;
    }
    switch (tags.matrix) {
    case YCbCrMatrix::bt709: result.matrix = wire::WireYCbCrMatrix::bt709; break;
    case YCbCrMatrix::bt601: result.matrix = wire::WireYCbCrMatrix::bt601; break;
    case YCbCrMatrix::unspecified: break;
    }
    return result;
}

// Highest doubles as the fallback: a value outside the named levels leaves the switch and also
// returns highest, so every input yields a level.
QualityLevel qualityLevel(wire::WireQualityLevel level) noexcept {
    switch (level) {
    case wire::WireQualityLevel::low: return QualityLevel::low;
    case wire::WireQualityLevel::medium: return QualityLevel::medium;
    case wire::WireQualityLevel::high: return QualityLevel::high;
    case wire::WireQualityLevel::highest: break;
    }
    return QualityLevel::highest;
}

wire::WireQualityLevel wireQualityLevel(QualityLevel level) noexcept {
    switch (level) {
    case QualityLevel::low: return wire::WireQualityLevel::low;
    case QualityLevel::medium: return wire::WireQualityLevel::medium;
    case QualityLevel::high: return wire::WireQualityLevel::high;
    case QualityLevel::highest: break;
    }
    return wire::WireQualityLevel::highest;
}

// The lower bound is 2, so a side of 0, 1 or a negative number is refused. Taking a signed 64-bit
// value lets the check run before the narrowing casts to the wire's unsigned fields.
bool withinWireSide(std::int64_t side) noexcept {
    return side >= 2 && side <= wire::StreamAnnouncement::maximumSide;
}

} // namespace

AnnouncedStream AnnouncedStream::from(const wire::StreamAnnouncement& announcement) {
    // A missing cap becomes 0, which announcement in turn leaves out, so absence survives a round
    // trip of a compressed stream.
    const std::int64_t frameRateCap = announcement.frameRateCap.value_or(0);
    StreamEncoding encoding = StreamEncoding::raw(PixelLayout::nv12VideoRange);
    if (announcement.codec == wire::WireCodec::raw) {
        // Any raw layout other than BGRA is read as NV12 video range.
        encoding = StreamEncoding::raw(announcement.layout == wire::WirePixelLayout::bgra ? PixelLayout::bgra
                                                                                          : PixelLayout::nv12VideoRange);
    } else {
        constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
        CompressedEncoding compressed;
        compressed.codec = announcement.codec == wire::WireCodec::h264 ? CompressedCodec::h264 : CompressedCodec::hevc;
        // The cap is applied while the rate is still unsigned. Without it, a rate of 2^63 would
        // turn negative in the signed cast; with it, the result is 2^63 - 1. A missing rate
        // becomes 0.
        compressed.averageBitRate = BitRate(static_cast<std::int64_t>(std::min(announcement.bitRate.value_or(0), largest)));
        compressed.frameRateLimit = FrameRate(frameRateCap);
        // The announcement has no field for this setting, so it comes from the standard overrides
        // rather than from the sender.
        compressed.usesLowLatencyRateControl = StreamOverrides::standard().usesLowLatencyRateControl;
        encoding = StreamEncoding::compressed(compressed);
    }
    std::optional<TileLayerProfile> tileLayer;
    if (announcement.tiles) {
        // The tile raster is separate from the picture's width and height. When it makes no grid,
        // the announcement is still accepted and only the tile layer is left out.
        if (const auto grid = TileGrid::make(PixelSize{announcement.tiles->width, announcement.tiles->height})) {
            // The skip flag selects the full mode, and announcement writes it back by testing for
            // that same mode.
            tileLayer = TileLayerProfile(*grid, announcement.tiles->skip ? TileLayerMode::full : TileLayerMode::layer,
                                         FrameRate(frameRateCap), TileTier::better, true,
                                         announcement.tiles->overlay ? TilePresentation::overlay : TilePresentation::picture,
                                         true, false);
        }
    }
    AnnouncedStream stream;
    stream.generation = CaptureGeneration(announcement.generation);
    stream.profile = StreamProfile::make(qualityLevel(announcement.quality), PixelSize{announcement.width, announcement.height},
                                         colourTags(announcement.colour), std::move(encoding), std::nullopt, tileLayer);
    stream.videoStreams = announcement.videoStreams;
    stream.stripesPerFrame = announcement.stripes;
    return stream;
}

wire::StreamAnnouncement AnnouncedStream::announcement() const {
    const PixelSize raster = profile.raster;
    // The layout is asked for only after the encoding is known to be raw; compressed streams
    // therefore count as not BGRA and fall under the even-size rule below.
    const bool isRawBGRA = profile.encoding.isRaw() && profile.encoding.pixelLayout() == PixelLayout::bgra;
    // Sizes must be even except for raw BGRA: 1281 x 720 passes as raw BGRA but is refused as NV12
    // or compressed, whose colour samples cover two pixels in each direction. Stripes may not
    // outnumber video streams, so 2 streams with 2 stripes pass and 2 streams with 3 stripes do
    // not. All of this runs before any field is written, so a failure leaves no partial
    // announcement.
    if (!withinWireSide(raster.width) || !withinWireSide(raster.height) ||
        (!isRawBGRA && (raster.width % 2 != 0 || raster.height % 2 != 0)) || videoStreams < 1 ||
        videoStreams > wire::StreamAnnouncement::maximumStreams || stripesPerFrame < 1 || stripesPerFrame > videoStreams) {
        throw StreamAnnouncementFailure(StreamAnnouncementProblem::notRepresentable);
    }
    if (profile.tileLayer) {
        const PixelSize grid = profile.tileLayer->grid().raster();
        // The tile raster is held to the same side range as the picture, because its sides are
        // narrowed to 32 bits below as well.
        if (!withinWireSide(grid.width) || !withinWireSide(grid.height)) {
            throw StreamAnnouncementFailure(StreamAnnouncementProblem::notRepresentable);
        }
    }
    wire::StreamAnnouncement a;
    a.generation = static_cast<std::uint32_t>(generation.value());
    a.layout = isRawBGRA ? wire::WirePixelLayout::bgra : wire::WirePixelLayout::nv12VideoRange;
    a.width = static_cast<std::uint32_t>(raster.width);
    a.height = static_cast<std::uint32_t>(raster.height);
    a.colour = wireColourTags(profile.colourTags);
    a.quality = wireQualityLevel(profile.level);
    if (const auto* compressed = profile.encoding.compressedEncoding()) {
        a.codec = compressed->codec == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
        // Zero or less means no limit was set, and the field stays absent. A positive limit above
        // the wire's maximum is lowered to it instead of failing the whole announcement.
        if (compressed->frameRateLimit.framesPerSecond() > 0) {
            a.frameRateCap = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                compressed->frameRateLimit.framesPerSecond(), 1, wire::StreamAnnouncement::maximumFrameRateCap));
        }
        // Only a positive rate is written, so the conversion to unsigned cannot wrap a negative
        // number into a huge one.
        if (compressed->averageBitRate.bitsPerSecond() > 0) {
            a.bitRate = static_cast<std::uint64_t>(compressed->averageBitRate.bitsPerSecond());
        }
    } else {
        a.codec = wire::WireCodec::raw;
    }
    a.videoStreams = static_cast<std::uint8_t>(videoStreams);
    a.stripes = static_cast<std::uint8_t>(stripesPerFrame);
    if (profile.tileLayer) {
        const PixelSize grid = profile.tileLayer->grid().raster();
        a.tiles = wire::WireTileBlock{static_cast<std::uint32_t>(grid.width), static_cast<std::uint32_t>(grid.height),
                                      profile.tileLayer->mode() == TileLayerMode::full,
                                      profile.tileLayer->presentation() == TilePresentation::overlay};
    }
    return a;
}

} // namespace ov
