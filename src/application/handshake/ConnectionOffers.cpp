/*
 * Holds what was last stated and judges announced streams against it. record() replaces the offers
 * and the stripes limit but only ever widens the tile limits. acceptsAnnouncement() then gives a
 * lenient yes or no, while problem() also applies the limits of the offers and names the first
 * check that fails. They differ for tile layers too: the first uses the widened tile limits, the
 * second the latest BC7 offer.
 */
#include "application/handshake/ConnectionOffers.h"

#include "core/format/TileGrid.h"
#include "core/format/TileLayerProfile.h"

#include <algorithm>
#include <limits>

namespace ov {
namespace {

bool matches(const OfferedFormat& format, const StreamEncoding& encoding) noexcept {
    if (encoding.isRaw()) {
        return format.pixelLayout() == encoding.pixelLayout();
    }
    return format.compressedCodec() == encoding.compressedEncoding()->codec;
}

// Pins sizes that do not fit instead of letting them wrap: -5 becomes 0 and 5000000000 becomes
// 4294967295.
std::uint32_t clampToU32(std::int64_t value) noexcept {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

bool admitsRaster(const FormatOffer& offer, const AnnouncedStream& stream) noexcept {
    const PixelSize raster = stream.profile.raster;
    // A raw stream is judged by size alone, and an offer without a maximum size takes any raster.
    if (stream.profile.encoding.isRaw()) {
        return !offer.limits.maximumSize || raster.fits(*offer.limits.maximumSize);
    }
    return offer.limits.admitsInEitherOrientation(raster, stream.profile.encoding.compressedEncoding()->frameRateLimit);
}

} // namespace

void ConnectionOffers::record(const PeerCapabilities& stated, std::int64_t stripes) {
    capabilities = stated;
    maximumStripes = std::max<std::int64_t>(stripes, 1);
    // Without a BC7 offer in the statement, the tile limits from earlier ones stay as they were.
    if (!stated.bc7) {
        return;
    }
    const wire::WireTileLimits raster{clampToU32(stated.bc7->largestRaster.width),
                                      clampToU32(stated.bc7->largestRaster.height)};
    if (!tileLimits) {
        tileLimits = raster;
    } else if (!tileLimits->admits(raster.maximumWidth, raster.maximumHeight)) {
        // Each axis grows on its own: 3000x2000 held and 2800x2400 stated give 3000x2400.
        tileLimits = wire::WireTileLimits{std::max(tileLimits->maximumWidth, raster.maximumWidth),
                                          std::max(tileLimits->maximumHeight, raster.maximumHeight)};
    }
}

bool ConnectionOffers::acceptsAnnouncement(const AnnouncedStream& stream) const noexcept {
    if (!capabilities ||
        std::none_of(capabilities->offers.begin(), capabilities->offers.end(),
                     [&](const FormatOffer& offer) { return matches(offer.format, stream.profile.encoding); })) {
        return false;
    }
    if (stream.stripesPerFrame > maximumStripes) {
        return false;
    }
    if (!stream.profile.tileLayer) {
        return true;
    }
    const PixelSize grid = stream.profile.tileLayer->grid().raster();
    // Negative sizes must be turned away first, since clampToU32() would make them 0.
    return tileLimits && grid.width >= 0 && grid.height >= 0 &&
           tileLimits->admits(clampToU32(grid.width), clampToU32(grid.height));
}

std::optional<StreamAnnouncementProblem> ConnectionOffers::problem(const AnnouncedStream& stream) const noexcept {
    std::vector<const FormatOffer*> matching;
    if (capabilities) {
        for (const FormatOffer& offer : capabilities->offers) {
            if (matches(offer.format, stream.profile.encoding)) {
                matching.push_back(&offer);
            }
        }
    }
    if (matching.empty()) {
        return StreamAnnouncementProblem::formatNotOffered;
    }
    if (stream.stripesPerFrame > maximumStripes) {
        return StreamAnnouncementProblem::exceedsOfferedLimits;
    }
    // One matching offer that admits the raster is enough, even if others for the same format are
    // too small.
    if (std::none_of(matching.begin(), matching.end(),
                     [&](const FormatOffer* offer) { return admitsRaster(*offer, stream); })) {
        return StreamAnnouncementProblem::exceedsOfferedLimits;
    }
    const auto& layer = stream.profile.tileLayer;
    if (!layer) {
        return std::nullopt;
    }
    // A non-empty list of matches means that capabilities is set, so it can be dereferenced from
    // here on.
    if (!capabilities->bc7) {
        return StreamAnnouncementProblem::formatNotOffered;
    }
    if (!capabilities->bc7->admits(layer->grid().raster())) {
        return StreamAnnouncementProblem::exceedsOfferedLimits;
    }
    const bool modeOffered =
        layer->presentation() == TilePresentation::picture ? capabilities->bc7->full : capabilities->bc7->layer;
    if (!modeOffered) {
        return StreamAnnouncementProblem::exceedsOfferedLimits;
    }
    return std::nullopt;
}

} // namespace ov
