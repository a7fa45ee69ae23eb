#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "core/identity/Uuid.h"
#include "wire/framing/ChannelKind.h"
#include "wire/framing/WireRole.h"

namespace ov::wire {

/// Fixed-size byte values of the security part. Each is built only from exactly its count.
template <std::size_t Count>
struct FixedBytes {
    static constexpr std::size_t byteCount = Count;
    std::array<std::uint8_t, Count> bytes{};

    static std::optional<FixedBytes> fromBytes(std::span<const std::uint8_t> raw) noexcept {
        if (raw.size() != Count) {
            return std::nullopt;
        }
        FixedBytes value;
        std::copy(raw.begin(), raw.end(), value.bytes.begin());
        return value;
    }
    friend constexpr bool operator==(const FixedBytes&, const FixedBytes&) = default;
};

/// A raw X25519 or Ed25519 public key.
using SecurityPublicKey = FixedBytes<32>;
/// A raw Ed25519 signature.
using SecuritySignature = FixedBytes<64>;
/// The nonce with which a further channel proves it belongs to a sealed session.
using JoinNonce = FixedBytes<16>;

/// The display's answer to a session or files offer.
struct SessionAnswer {
    /// The signature covers the answer's own preamble bytes before this offset.
    static constexpr std::size_t signatureOffset = 112;

    SecurityPublicKey ephemeralKey;
    SecurityPublicKey identityKey;
    Uuid installation;
    SecuritySignature signature;
    friend bool operator==(const SessionAnswer&, const SessionAnswer&) = default;
};

/// The optional security part of a connection preamble, from offset 28.
struct PreambleSecurity {
    struct SessionOffer {
        SecurityPublicKey ephemeralKey;
        bool sealsData{};
        friend bool operator==(const SessionOffer&, const SessionOffer&) = default;
    };
    struct Answer {
        SessionAnswer answer;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    struct JoinOffer {
        JoinNonce nonce;
        friend bool operator==(const JoinOffer&, const JoinOffer&) = default;
    };
    struct JoinAnswer {
        JoinNonce nonce;
        friend bool operator==(const JoinAnswer&, const JoinAnswer&) = default;
    };
    struct FilesOffer {
        SecurityPublicKey ephemeralKey;
        SecurityPublicKey identity;
        friend bool operator==(const FilesOffer&, const FilesOffer&) = default;
    };
    struct EncryptionRequired {
        friend bool operator==(const EncryptionRequired&, const EncryptionRequired&) = default;
    };

    static constexpr std::size_t codeOffset = 28;
    static constexpr std::size_t bodyOffset = 32;

    std::variant<SessionOffer, Answer, JoinOffer, JoinAnswer, FilesOffer, EncryptionRequired> value;

    static PreambleSecurity sessionOffer(const SecurityPublicKey& key, bool sealsData) { return {SessionOffer{key, sealsData}}; }
    static PreambleSecurity sessionAnswer(const SessionAnswer& answer) { return {Answer{answer}}; }
    static PreambleSecurity joinOffer(const JoinNonce& nonce) { return {JoinOffer{nonce}}; }
    static PreambleSecurity joinAnswer(const JoinNonce& nonce) { return {JoinAnswer{nonce}}; }
    static PreambleSecurity filesOffer(const SecurityPublicKey& key, const SecurityPublicKey& identity) {
        return {FilesOffer{key, identity}};
    }
    static PreambleSecurity encryptionRequired() { return {EncryptionRequired{}}; }

    std::uint8_t code() const noexcept;
    WireRole sender() const noexcept;
    /// The total preamble length with this part: 64, 176, 48, 48, 96 or 32.
    std::size_t preambleLength() const noexcept;
    bool travels(ChannelKind channel) const noexcept;

    /// Writes the code, flags, reserved bytes and body from offset 28 of a buffer the
    /// preamble writer has sized to `preambleLength()`.
    void writeInto(std::span<std::uint8_t> preamble) const noexcept;

    friend bool operator==(const PreambleSecurity&, const PreambleSecurity&) = default;
};

}  // namespace ov::wire
