#pragma once

#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/format/BC7Offer.h"

#include <cstdint>
#include <optional>

namespace ov {

/// The display's BC7 offer made from a passed probe: none when neither mode is offered or the
/// probe's largest raster is empty; 64-pixel tiles in LZ4 bands otherwise.
std::optional<BC7Offer> offeredBC7(const BC7ProbeFigures& figures, bool offersLayer, bool offersFull) noexcept;

/// The offer reshaped for a computer's surface: unchanged when the surface has an empty side or the
/// offer already admits it; otherwise the largest block-aligned raster of the surface's aspect with
/// the offer's pixel count, its long side capped at the offer's longer side.
BC7Offer shapedBC7(const BC7Offer& offer, PixelSize surface) noexcept;

/// One computer's share of the decode ceiling; a count of zero or less counts as one.
BitRate bc7CeilingShare(BitRate ceiling, std::int64_t computers) noexcept;

} // namespace ov
