#include "core/peer/AddressTreeShare.h"

namespace ov {

std::optional<std::size_t> AddressTreeShare::displacedBy(std::span<const AddressTreeHolder> holders,
                                                         const ConnectionSource& newcomer, std::size_t keptPerAddress) {
    if (!counts_) {
        counts_ = std::make_unique<AddressTreeCounts>();
    }
    counts_->clear();
    for (std::size_t index = 0; index < holders.size(); ++index) {
        counts_->add(index, holders[index].source, holders[index].order);
    }
    const auto displaced = counts_->displacedBy(newcomer, keptPerAddress);
    if (!displaced) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*displaced);
}

} // namespace ov
