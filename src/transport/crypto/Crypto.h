#pragma once

// The cryptographic primitives of the link, over OpenSSL 3: SHA-256, HMAC-SHA256, HKDF-SHA256,
// AES-256-GCM, X25519 and Ed25519. Thin and stateless: the key schedule, record sealing and the
// handshakes build on these and never touch OpenSSL themselves.
//
// Failures of the library (which only happen with unusable keys or on resource exhaustion) throw
// `CryptoFailure`; callers turn it into their own failure case.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace ov::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;
using SymmetricKey = std::array<std::uint8_t, 32>;
using PublicKey = std::array<std::uint8_t, 32>;
using PrivateKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

class CryptoFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// SHA-256 over the concatenation of `parts`.
Digest sha256(std::initializer_list<ByteView> parts);
Digest hmacSha256(ByteView key, std::initializer_list<ByteView> message);

/// HKDF-SHA256 (RFC 5869), extract then expand, `length` bytes (at most 255 * 32).
Bytes hkdf(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length);
/// HKDF-SHA256 expand only, with `pseudoRandomKey` as the PRK.
Bytes hkdfExpand(ByteView pseudoRandomKey, ByteView info, std::size_t length);
SymmetricKey hkdfKey(ByteView inputKeyMaterial, ByteView salt, ByteView info);
SymmetricKey hkdfExpandKey(ByteView pseudoRandomKey, ByteView info);

constexpr std::size_t gcmNonceLength = 12;
constexpr std::size_t gcmTagLength = 16;
using GcmNonce = std::span<const std::uint8_t, gcmNonceLength>;

/// AES-256-GCM in one direction with a 12-byte nonce and a 16-byte tag. The key schedule is set up
/// once per key, and sealing or opening a record allocates nothing, so one cipher per connection
/// direction serves the per-record path. Not thread-safe: each direction owns its own.
class AesGcmCipher {
public:
    enum class Direction { seal, open };

    AesGcmCipher(Direction direction, const SymmetricKey& key);
    ~AesGcmCipher();
    AesGcmCipher(AesGcmCipher&& other) noexcept;
    AesGcmCipher& operator=(AesGcmCipher&& other) noexcept;
    AesGcmCipher(const AesGcmCipher&) = delete;
    AesGcmCipher& operator=(const AesGcmCipher&) = delete;

    void rekey(const SymmetricKey& key);
    /// `ciphertextAndTag` must hold exactly plaintext.size() + 16 bytes.
    void seal(GcmNonce nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> ciphertextAndTag);
    /// False when the box does not authenticate (nothing trustworthy is then in `plaintext`);
    /// `plaintext` must hold exactly ciphertextAndTag.size() - 16 bytes, and may alias the input.
    [[nodiscard]] bool open(GcmNonce nonce, ByteView aad, ByteView ciphertextAndTag, std::span<std::uint8_t> plaintext);

    /// Opening one box in pieces as its bytes arrive: `beginOpening`, then `openPiece` for each run
    /// of ciphertext in order (its plaintext, of the same length, written to `plaintext`, which may
    /// alias it), then `finishOpening` with the tag. Each answers false on a failure. Nothing written
    /// is trustworthy until `finishOpening` answered true; a box begun and not finished is dropped by
    /// the next `beginOpening`, `open` or `rekey`.
    [[nodiscard]] bool beginOpening(GcmNonce nonce, ByteView aad);
    [[nodiscard]] bool openPiece(ByteView ciphertext, std::span<std::uint8_t> plaintext);
    [[nodiscard]] bool finishOpening(ByteView tag);

private:
    struct Context;
    Direction direction_;
    Context* context_;
};

/// An X25519 key pair for one key agreement.
struct X25519KeyPair {
    PrivateKey privateKey;
    PublicKey publicKey;

    static X25519KeyPair generate();
    static X25519KeyPair fromPrivateKey(const PrivateKey& privateKey);
};
/// The shared secret with a peer's public key; none when the key is unusable (for example a
/// low-order point that gives the all-zero secret).
std::optional<std::array<std::uint8_t, 32>> x25519SharedSecret(const PrivateKey& privateKey, const PublicKey& peer);

/// An Ed25519 signing identity made from a 32-byte seed.
struct Ed25519KeyPair {
    PrivateKey seed;
    PublicKey publicKey;

    static Ed25519KeyPair generate();
    static Ed25519KeyPair fromSeed(const PrivateKey& seed);
    Signature sign(ByteView message) const;
};
bool ed25519Verify(const PublicKey& publicKey, ByteView message, const Signature& signature);

} // namespace ov::crypto
