/*
 * Turns the stored identity seed into an Ed25519 key pair once, at construction, and signs with
 * it, reporting crypto failures as an unusable identity.
 */
#include "transport/admission/DisplayIdentity.h"

#include "ports/identity/ConnectionIdentity.h"
#include "transport/sealing/SealingFailure.h"

#include <algorithm>

namespace ov {
namespace {

crypto::Ed25519KeyPair signingKey(const ConnectionIdentitySeed& seed) {
    // The copy below trusts the seed's length, so a longer seed must be refused before it can
    // overrun the fixed array.
    if (seed.bytes.size() != ConnectionIdentitySeed::byteCount) {
        throw SealingFailure(SealingFailure::Case::unusableIdentity);
    }
    crypto::PrivateKey raw{};
    std::copy(seed.bytes.begin(), seed.bytes.end(), raw.begin());
    try {
        return crypto::Ed25519KeyPair::fromSeed(raw);
    } catch (const crypto::CryptoFailure&) {
        throw SealingFailure(SealingFailure::Case::unusableIdentity);
    }
}

} // namespace

// A bad seed throws from the initializer, so no identity ever exists without a working key.
DisplayIdentity::DisplayIdentity(const ConnectionIdentitySeed& seed, InstallationID installationID)
    : installationID_(installationID), signingKey_(signingKey(seed)) {}

wire::SecuritySignature DisplayIdentity::signature(std::span<const std::uint8_t> bytes) const {
    try {
        return wire::SecuritySignature{signingKey_.sign(bytes)};
    } catch (const crypto::CryptoFailure&) {
        throw SealingFailure(SealingFailure::Case::unusableIdentity);
    }
}

} // namespace ov
