/*
 * Makes an Ed25519 key pair and keeps its seed alone, from which the public key can be derived
 * again.
 */
#include "transport/identity/SigningIdentitySeedFactory.h"

#include "transport/crypto/Crypto.h"

#include <algorithm>

namespace ov {

ConnectionIdentitySeed SigningIdentitySeedFactory::makeSeed() const {
    const auto pair = crypto::Ed25519KeyPair::generate();
    return ConnectionIdentitySeed{std::vector<std::uint8_t>(pair.seed.begin(), pair.seed.end())};
}

std::optional<PeerIdentityKey> SigningIdentitySeedFactory::identityKey(const ConnectionIdentitySeed& seed) const {
    // Checked before the copy: raw has a fixed size, and std::copy would write past its end for a
    // longer seed.
    if (seed.bytes.size() != ConnectionIdentitySeed::byteCount) {
        return std::nullopt;
    }
    try {
        crypto::PrivateKey raw{};
        std::copy(seed.bytes.begin(), seed.bytes.end(), raw.begin());
        const auto pair = crypto::Ed25519KeyPair::fromSeed(raw);
        return PeerIdentityKey::fromBytes(pair.publicKey);
    } catch (const crypto::CryptoFailure&) {
        return std::nullopt;
    }
}

} // namespace ov
