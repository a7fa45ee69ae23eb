/*
 * Signs and verifies with Ed25519 identity keys, copying variable-length input into the fixed
 * arrays of the crypto layer. A wrong length or a `CryptoFailure` becomes an empty result or
 * false.
 */
#include "transport/identity/EdwardsIdentitySignatures.h"

#include "transport/crypto/Crypto.h"

#include <algorithm>

namespace ov {

std::optional<std::vector<std::uint8_t>> EdwardsIdentitySignatures::signature(std::span<const std::uint8_t> bytes,
                                                                              const ConnectionIdentitySeed& by) const {
    // The copy below trusts this length: a longer seed would write past the end of `raw`.
    if (by.bytes.size() != ConnectionIdentitySeed::byteCount) {
        return std::nullopt;
    }
    try {
        crypto::PrivateKey raw{};
        std::copy(by.bytes.begin(), by.bytes.end(), raw.begin());
        const auto signature = crypto::Ed25519KeyPair::fromSeed(raw).sign(bytes);
        return std::vector<std::uint8_t>(signature.begin(), signature.end());
    } catch (const crypto::CryptoFailure&) {
        return std::nullopt;
    }
}

bool EdwardsIdentitySignatures::isValid(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> of,
                                        const PeerIdentityKey& by) const {
    // Both lengths are checked before the copies into fixed arrays. A signature of 63 or 65 bytes
    // is refused here, without reaching the library.
    if (by.bytes.size() != PeerIdentityKey::byteCount || signature.size() != crypto::Signature{}.size()) {
        return false;
    }
    crypto::PublicKey key{};
    std::copy(by.bytes.begin(), by.bytes.end(), key.begin());
    crypto::Signature raw{};
    std::copy(signature.begin(), signature.end(), raw.begin());
    try {
        return crypto::ed25519Verify(key, of, raw);
    } catch (const crypto::CryptoFailure&) {
        return false;
    }
}

} // namespace ov
