#pragma once

#include "core/identity/Identifier.h"
#include "transport/crypto/Crypto.h"
#include "wire/framing/PreambleSecurity.h"

namespace ov {

struct ConnectionIdentitySeed;

/// This machine's Ed25519 connection identity as the handshakes use it: the installation it speaks
/// for and the signing key made from the identity seed. Never printed.
class DisplayIdentity {
public:
    /// Throws `SealingFailure(unusableIdentity)` for a seed that is not a usable 32-byte key.
    DisplayIdentity(const ConnectionIdentitySeed& seed, InstallationID installationID);

    const InstallationID& installationID() const noexcept { return installationID_; }
    const crypto::PublicKey& publicKey() const noexcept { return signingKey_.publicKey; }
    /// Throws `SealingFailure(unusableIdentity)` when signing fails.
    wire::SecuritySignature signature(std::span<const std::uint8_t> bytes) const;

private:
    InstallationID installationID_;
    crypto::Ed25519KeyPair signingKey_;
};

} // namespace ov
