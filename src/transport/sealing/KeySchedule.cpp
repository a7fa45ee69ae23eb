/*
 * Derives keys in a chain: the handshake's bytes are hashed into a transcript, the shared secret
 * and transcript give a session secret, and that secret with a transcript and labels gives the
 * traffic keys. The two ends agree only if they feed in identical bytes. A second derivation
 * spells out the extract and expand steps with plain HMAC.
 */
#include "transport/sealing/KeySchedule.h"

#include "wire/framing/SealingLabels.h"

#include <algorithm>

namespace ov {

using wire::SealingLabels;

crypto::Digest KeySchedule::transcript(Label label, Bytes offer, Bytes answer) {
    return crypto::sha256({label, offer, answer});
}

SessionSecret KeySchedule::sessionSecret(Bytes shared, Bytes transcript) {
    return SessionSecret{crypto::hkdfKey(shared, transcript, SealingLabels::sessionSecret)};
}

TrafficKeys KeySchedule::keys(const crypto::SymmetricKey& secret, Bytes transcript, Label computerToDisplay,
                              Label displayToComputer, wire::WireRole role) {
    const auto toDisplay = crypto::hkdfKey(secret, transcript, computerToDisplay);
    const auto toComputer = crypto::hkdfKey(secret, transcript, displayToComputer);
    // Both sides derive the same two keys and differ only in their order, sending first: the
    // display sends with `toComputer`, which the computer holds as its receiving key.
    if (role == wire::WireRole::display) {
        return TrafficKeys{toComputer, toDisplay};
    }
    return TrafficKeys{toDisplay, toComputer};
}

// Control and data keys differ by label, so the same secret and transcript still give each use its
// own pair.
TrafficKeys KeySchedule::controlKeys(const SessionSecret& secret, Bytes transcript, wire::WireRole role) {
    return keys(secret.key, transcript, SealingLabels::controlComputerToDisplay, SealingLabels::controlDisplayToComputer,
                role);
}

TrafficKeys KeySchedule::dataKeys(const SessionSecret& secret, Bytes transcript, wire::WireRole role) {
    return keys(secret.key, transcript, SealingLabels::dataComputerToDisplay, SealingLabels::dataDisplayToComputer,
                role);
}

// Needs nothing but the current key, so both ends can step forward without exchanging a message.
crypto::SymmetricKey KeySchedule::nextKey(const crypto::SymmetricKey& key) {
    return crypto::hkdfExpandKey(key, SealingLabels::keyUpdate);
}

crypto::SymmetricKey HMACKeyDerivation::deriveKey(Bytes inputKeyMaterial, Bytes salt, Bytes info) {
    // Extract step: the salt is the HMAC key and the input key material is the message; swapped,
    // they would give another result.
    const auto prk = crypto::hmacSha256(salt, {inputKeyMaterial});
    return expandKey(prk, info);
}

crypto::SymmetricKey HMACKeyDerivation::expandKey(Bytes pseudoRandomKey, Bytes info) {
    // 32 bytes need one block: T(1) = HMAC(PRK, info || 0x01).
    const std::uint8_t counter = 1;
    const auto block = crypto::hmacSha256(pseudoRandomKey, {info, std::span<const std::uint8_t>(&counter, 1)});
    crypto::SymmetricKey key{};
    std::copy_n(block.begin(), key.size(), key.begin());
    return key;
}

} // namespace ov
