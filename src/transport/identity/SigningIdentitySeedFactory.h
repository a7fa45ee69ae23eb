#pragma once

#include "ports/identity/ConnectionIdentity.h"

namespace ov {

/// Makes this machine's Ed25519 connection identity seeds and tells the public key of a seed, so
/// that the identity vault never names a cryptographic library. Stateless.
class SigningIdentitySeedFactory final : public ConnectionIdentitySeedFactory {
public:
    /// A new random Ed25519 private key as its 32-byte raw form.
    ConnectionIdentitySeed makeSeed() const override;
    /// None for a seed of another length than 32 bytes or one that makes no key.
    std::optional<PeerIdentityKey> identityKey(const ConnectionIdentitySeed& seed) const override;
};

} // namespace ov
