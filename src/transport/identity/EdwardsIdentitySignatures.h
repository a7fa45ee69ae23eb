#pragma once

#include "ports/identity/ConnectionIdentity.h"

namespace ov {

/// Ed25519 signatures with this machine's identity seed, and their check against a peer's public
/// identity key. Nothing throws or logs: an unusable seed or key gives none or false.
class EdwardsIdentitySignatures final : public IdentitySignatures {
public:
    std::optional<std::vector<std::uint8_t>> signature(std::span<const std::uint8_t> bytes,
                                                       const ConnectionIdentitySeed& by) const override;
    bool isValid(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> of,
                 const PeerIdentityKey& by) const override;
};

} // namespace ov
