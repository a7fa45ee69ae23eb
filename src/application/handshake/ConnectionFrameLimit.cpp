/*
 * Keeps one limit in force and at most one smaller limit pending; stated() sorts each new limit
 * into one of them, and firstFrameShown() promotes the pending one.
 */
#include "application/handshake/ConnectionFrameLimit.h"

#include "wire/control/OfferedFrameLength.h"

namespace ov {

std::uint32_t ConnectionFrameLimit::limit(const std::vector<wire::WireFormatOffer>& formats,
                                          const std::optional<wire::WireBC7Offer>& bc7) noexcept {
    return wire::maximumFrameLength(formats, bc7);
}

std::optional<std::uint32_t> ConnectionFrameLimit::stated(std::uint32_t limit,
                                                          std::optional<CaptureGeneration> announced) noexcept {
    if (!applied) {
        applied = limit;
        lower.reset();
        return limit;
    }
    // With 900 applied, 500 only becomes pending; a later 900 or more drops it.
    if (limit < *applied) {
        lower = limit;
        lowerAfter = announced;
        return std::nullopt;
    }
    lower.reset();
    if (limit > *applied) {
        applied = limit;
        return limit;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ConnectionFrameLimit::firstFrameShown(CaptureGeneration shown) noexcept {
    // If generation 7 was noted, showing 7 keeps waiting and 8 applies the limit; with none noted,
    // any generation does.
    if (!lower || (lowerAfter && !(*lowerAfter < shown))) {
        return std::nullopt;
    }
    applied = lower;
    lower.reset();
    return applied;
}

} // namespace ov
