#include "application/handshake/FrameAssemblerFactory.h"

#include <algorithm>

namespace ov {

FrameAssemblerFactory::FrameAssemblerFactory(std::vector<Make> makers) {
    for (auto& make : makers) {
        if (!make) {
            continue;
        }
        auto stating = make();
        if (!stating) {
            continue;
        }
        std::vector<OfferedFormat> formats;
        for (const auto& offer : stating->offers()) {
            formats.push_back(offer.format);
        }
        makers_.push_back(Maker{std::move(formats), std::move(make), std::move(stating)});
    }
}

std::vector<FormatOffer> FrameAssemblerFactory::offers() const {
    std::vector<FormatOffer> all;
    for (const auto& maker : makers_) {
        const auto offers = maker.stating->offers();
        all.insert(all.end(), offers.begin(), offers.end());
    }
    return all;
}

std::optional<std::size_t> FrameAssemblerFactory::maker(const OfferedFormat& format) const noexcept {
    for (std::size_t index = 0; index < makers_.size(); ++index) {
        const auto& formats = makers_[index].formats;
        if (std::find(formats.begin(), formats.end(), format) != formats.end()) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace ov
