#pragma once

#include "core/common/HashCombine.h"
#include "core/format/BC7Offer.h"
#include "core/format/FormatOffer.h"

#include <optional>
#include <vector>

namespace ov {

/// Everything a display offers to take, in the order it lists its offers.
struct PeerCapabilities {
    std::vector<FormatOffer> offers;
    std::optional<BC7Offer> bc7;

    /// The offers whose format has this codec, in list order.
    std::vector<FormatOffer> offersFor(CodecKind kind) const;
    /// Some offer has exactly this format.
    bool offersFormat(const OfferedFormat& format) const noexcept;
    bool decodesCompressedVideo() const noexcept;
    bool decodesHEVCInHardware() const noexcept { return decodesInHardware(CompressedCodec::hevc); }
    /// Only offers of that compressed codec count; a hardware raw offer never does.
    bool decodesInHardware(CompressedCodec codec) const noexcept;

    friend bool operator==(const PeerCapabilities&, const PeerCapabilities&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PeerCapabilities> {
    std::size_t operator()(const ov::PeerCapabilities& capabilities) const noexcept {
        std::size_t seed = std::hash<std::size_t>{}(capabilities.offers.size());
        for (const auto& offer : capabilities.offers) {
            ov::hashCombine(seed, std::hash<ov::FormatOffer>{}(offer));
        }
        ov::hashCombine(seed, capabilities.bc7 ? std::hash<ov::BC7Offer>{}(*capabilities.bc7) : 0);
        return seed;
    }
};
