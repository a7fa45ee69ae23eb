/*
 * Returns a peer's name once the shared cleaning accepts it, applying the byte cap last, to the
 * cleaned text.
 */
#include "computer/core/devices/DeviceDisplayName.h"

#include "core/peer/PeerNameCleaning.h"
#include "core/peer/TextPrefix.h"

namespace ov {

std::string DeviceDisplayName::clean(std::string_view name) {
    const auto accepted = PeerNameCleaning::accepted(name);
    if (!accepted) {
        return {};
    }
    return prefix(*accepted, maximumBytes);
}

} // namespace ov
