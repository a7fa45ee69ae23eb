/*
 * Turns the figures of a passed probe into an offer, refits that offer to a surface it does not
 * admit, and divides a decode ceiling between computers. The three functions hold no state and
 * depend on nothing but their arguments.
 */
#include "core/blockvideo/BC7OfferShaping.h"

#include "core/blockvideo/TileRasterBudget.h"

#include <algorithm>

namespace ov {

std::optional<BC7Offer> offeredBC7(const BC7ProbeFigures& figures, bool offersLayer, bool offersFull) noexcept {
    if ((!offersLayer && !offersFull) || figures.largestRaster.width <= 0 || figures.largestRaster.height <= 0) {
        return std::nullopt;
    }
    BC7Offer offer;
    offer.largestRaster = figures.largestRaster;
    offer.tileSide = 64;
    offer.compression = TileCompression::lz4;
    offer.layer = offersLayer;
    offer.full = offersFull;
    offer.ceiling = figures.ceiling;
    return offer;
}

BC7Offer shapedBC7(const BC7Offer& offer, PixelSize surface) noexcept {
    if (surface.width <= 0 || surface.height <= 0 || offer.admits(surface)) {
        return offer;
    }
    const PixelSize largest = offer.largestRaster;
    // The product is taken in doubles so that two huge sides cannot overflow an integer.
    const double pixels = largest.width <= 0 || largest.height <= 0
                              ? 0.0
                              : static_cast<double>(largest.width) * static_cast<double>(largest.height);
    BC7Offer shaped = offer;
    shaped.largestRaster = largestTileRaster(pixels, surface, std::max(largest.width, largest.height));
    return shaped;
}

BitRate bc7CeilingShare(BitRate ceiling, std::int64_t computers) noexcept {
    // The lower bound of 1 keeps a count of zero from dividing by zero.
    return BitRate(ceiling.bitsPerSecond() / std::max<std::int64_t>(computers, 1));
}

} // namespace ov
