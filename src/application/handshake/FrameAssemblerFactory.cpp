/*
 * Keeps a table of maker closures, each paired with one assembler made at construction. Both
 * queries ask those paired assemblers afresh on every call, so offers() and maker() read the same
 * source, and the index maker() returns counts into makers().
 */
#include "application/handshake/FrameAssemblerFactory.h"

#include <algorithm>

namespace ov {

FrameAssemblerFactory::FrameAssemblerFactory(std::vector<Make> makers) {
    for (auto& make : makers) {
        if (!make) {
            continue;
        }
        // The closure has to run before the move below, which may leave `make` empty.
        auto stating = make();
        if (!stating) {
            continue;
        }
        makers_.push_back(Maker{std::move(make), std::move(stating)});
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

std::optional<std::size_t> FrameAssemblerFactory::maker(const OfferedFormat& format) const {
    for (std::size_t index = 0; index < makers_.size(); ++index) {
        const auto offers = makers_[index].stating->offers();
        if (std::any_of(offers.begin(), offers.end(), [&](const FormatOffer& offer) { return offer.format == format; })) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace ov
