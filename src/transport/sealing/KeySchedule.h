#pragma once

#include "transport/crypto/Crypto.h"
#include "wire/framing/SealedRecord.h"
#include "wire/framing/WireRole.h"

#include <cstdint>
#include <functional>
#include <span>

namespace ov {

/// The root of one sealed session's keys; never printed or stored.
struct SessionSecret {
    crypto::SymmetricKey key{};
    friend bool operator==(const SessionSecret&, const SessionSecret&) = default;
};

/// One connection's two traffic keys, seen from the side that holds them.
struct TrafficKeys {
    crypto::SymmetricKey sending{};
    crypto::SymmetricKey receiving{};
    friend bool operator==(const TrafficKeys&, const TrafficKeys&) = default;
};

/// When a traffic key must be replaced: after this many plaintext bytes or records.
struct KeyUpdateLimits {
    std::uint64_t bytesPerKey = wire::SealingKeyUsage::bytesPerKey;
    std::uint64_t recordsPerKey = wire::SealingKeyUsage::recordsPerKey;

    static constexpr KeyUpdateLimits standard() noexcept { return {}; }
    friend bool operator==(const KeyUpdateLimits&, const KeyUpdateLimits&) = default;
};

/// Turns a handshake's shared secret and transcript into the session secret and the traffic keys,
/// and replaces a worn key. Pure functions of their inputs.
struct KeySchedule {
    using Label = std::span<const std::uint8_t>;
    using Bytes = std::span<const std::uint8_t>;

    /// SHA-256 over the label, the offer bytes and the answer bytes.
    static crypto::Digest transcript(Label label, Bytes offer, Bytes answer);
    /// HKDF-SHA256: the shared secret as key material, the transcript as salt.
    static SessionSecret sessionSecret(Bytes shared, Bytes transcript);
    /// Both directions' keys from `secret` (a session secret's or a files secret's key) and the
    /// transcript of the connection's own handshake; `role` is the side that will hold them.
    static TrafficKeys keys(const crypto::SymmetricKey& secret, Bytes transcript, Label computerToDisplay,
                            Label displayToComputer, wire::WireRole role);
    static TrafficKeys controlKeys(const SessionSecret& secret, Bytes transcript, wire::WireRole role);
    static TrafficKeys dataKeys(const SessionSecret& secret, Bytes transcript, wire::WireRole role);
    /// HKDF expand only, with the current key as the pseudo-random key.
    static crypto::SymmetricKey nextKey(const crypto::SymmetricKey& key);
};

/// The same derivation computed with HMAC-SHA256 alone; kept to show the two agree.
struct HMACKeyDerivation {
    using Bytes = std::span<const std::uint8_t>;
    static crypto::SymmetricKey deriveKey(Bytes inputKeyMaterial, Bytes salt, Bytes info);
    static crypto::SymmetricKey expandKey(Bytes pseudoRandomKey, Bytes info);
};

} // namespace ov

template <>
struct std::hash<ov::KeyUpdateLimits> {
    std::size_t operator()(const ov::KeyUpdateLimits& limits) const noexcept {
        return std::hash<std::uint64_t>{}(limits.bytesPerKey) * 31U + std::hash<std::uint64_t>{}(limits.recordsPerKey);
    }
};
