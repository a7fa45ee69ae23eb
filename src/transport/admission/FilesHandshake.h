#pragma once

#include "core/identity/Identifier.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/crypto/Crypto.h"
#include "transport/sealing/KeySchedule.h"
#include "wire/control/ProtocolVersions.h"
#include "wire/framing/SessionToken.h"

#include <optional>
#include <span>
#include <vector>

namespace ov {

class DisplayIdentity;

/// The display's result of a files handshake.
struct DisplayFilesSession {
    std::vector<std::uint8_t> answerPreamble; ///< 176 bytes
    TrafficKeys keys;                         ///< display side
    PeerIdentityKey computerKey;
    crypto::Digest transcript{};

    /// Checks the computer's 64-byte signature over the proof digest of the transcript; throws
    /// `SealingFailure` (`invalidPeerKey`, `invalidSignature`).
    void verifyProof(std::span<const std::uint8_t> proof) const;
};

/// The computer's result of a files handshake.
struct ComputerFilesSession {
    SignedDisplayIdentity display;
    TrafficKeys keys; ///< computer side
    crypto::Signature proof{};
};

/// The handshake that seals a files connection: its own X25519 agreement, the display's answer
/// signed by its identity, and the computer's signature proving the key the session admitted.
struct FilesHandshake {
    /// SHA-256 over the files label, the offer preamble and the answer's first 112 bytes, so the
    /// signature never covers itself.
    static crypto::Digest transcript(std::span<const std::uint8_t> offer, std::span<const std::uint8_t> answer);
    /// The X25519 shared secret; throws `SealingFailure(invalidPeerKey)`.
    static std::array<std::uint8_t, 32> agree(const crypto::PrivateKey& own, std::span<const std::uint8_t> peerKey);
    /// The digest a computer signs to prove its identity.
    static crypto::Digest proofDigest(const crypto::Digest& transcript);

    /// The display's side. Throws `SealingFailure`.
    static DisplayFilesSession answer(std::span<const std::uint8_t> offerPreamble, const DisplayIdentity& identity,
                                      wire::ProtocolVersions versions);

    /// The computer's side: its offer, kept until the display's answer is checked.
    class Offer {
    public:
        /// Throws `SealingFailure` (`unusableIdentity` for a seed that makes no key).
        Offer(wire::SessionToken sessionToken, const ConnectionIdentitySeed& identitySeed, wire::ProtocolVersions versions);

        const std::vector<std::uint8_t>& preamble() const noexcept { return preamble_; }
        /// Checks the display's answer in a fixed order and derives the computer's keys and proof.
        /// Throws `SealingFailure`: `unexpectedPreamble`, `invalidPeerKey`, `invalidSignature`,
        /// `wrongInstallation`, `identityChanged`, `unusableIdentity`.
        ComputerFilesSession verify(std::span<const std::uint8_t> answerPreamble,
                                    const std::optional<InstallationID>& installationID,
                                    const std::optional<PeerIdentityKey>& pinnedKey) const;

    private:
        std::vector<std::uint8_t> preamble_;
        crypto::X25519KeyPair ephemeral_;
        crypto::Ed25519KeyPair identity_;
    };
};

} // namespace ov
