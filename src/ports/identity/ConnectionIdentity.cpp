/*
 * Builds a peer key from raw bytes, copying them only when the length matches.
 */
#include "ports/identity/ConnectionIdentity.h"

namespace ov {

std::optional<PeerIdentityKey> PeerIdentityKey::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != byteCount) {
        return std::nullopt;
    }
    return PeerIdentityKey{{bytes.begin(), bytes.end()}};
}

} // namespace ov
