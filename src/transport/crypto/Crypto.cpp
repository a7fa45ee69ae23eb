/*
 * Wraps OpenSSL's EVP interface for SHA-256, HMAC, HKDF, AES-256-GCM, X25519 and Ed25519. Failures
 * while hashing, deriving, sealing or signing throw `CryptoFailure` through `require`, whereas
 * opening, key agreement and signature checking report input that does not check out through their
 * return value. A cipher object keeps its key between messages and takes a fresh nonce for each
 * one. A message is opened either in one call or piece by piece, in the order `beginOpening`,
 * `openPiece`, `finishOpening`; the plaintext counts as authentic once the last step returns true.
 */
#include "transport/crypto/Crypto.h"

#include "core/identity/RandomBytes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace ov::crypto {
namespace {

// The free function is a template argument, so the deleter holds no state and one template serves
// all the OpenSSL handle types below. `unique_ptr` does not call it for null, so a failed creation
// needs no cleanup.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const noexcept { Free(pointer); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using Mac = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC, EVP_MAC_free>>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;

void require(bool condition, const char* what) {
    if (!condition) {
        throw CryptoFailure(what);
    }
}

// OpenSSL's cipher updates take an `int` length. A size of 2147483648 would turn negative in the
// cast, so anything above 2147483647 is refused.
int checkedLength(std::size_t length) {
    require(length <= static_cast<std::size_t>(std::numeric_limits<int>::max()), "input too long");
    return static_cast<int>(length);
}

// Runs HKDF with SHA-256 in either mode. In expand-only mode `key` is taken as the pseudorandom
// key itself and `salt` is not used.
Bytes hkdfWithMode(int mode, ByteView key, ByteView salt, ByteView info, std::size_t length) {
    // HKDF numbers its output blocks with one byte, so SHA-256 can give at most 255 blocks of 32
    // bytes: 8160 bytes pass, 8161 throw.
    require(length <= 255 * 32, "HKDF output too long");
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    require(kdf != nullptr, "HKDF is unavailable");
    KdfContext context(EVP_KDF_CTX_new(kdf.get()));
    require(context != nullptr, "HKDF context");
    char digest[] = "SHA256";
    // Room for mode, digest, key, salt, info and the end marker; expand-only leaves out the salt
    // and uses five. A further parameter needs a larger array.
    OSSL_PARAM params[6];
    int index = 0;
    // The entries store addresses, not copies, so `mode`, `digest` and the caller's views must
    // stay alive until `EVP_KDF_derive` returns.
    params[index++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    params[index++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    // The constructor takes a non-const pointer, but the derivation just reads through it.
    params[index++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.data()),
                                                        key.size());
    if (mode != EVP_KDF_HKDF_MODE_EXPAND_ONLY) {
        params[index++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                            const_cast<std::uint8_t*>(salt.data()), salt.size());
    }
    params[index++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()),
                                                        info.size());
    params[index] = OSSL_PARAM_construct_end();
    Bytes output(length);
    require(EVP_KDF_derive(context.get(), output.data(), output.size(), params) == 1, "HKDF failed");
    return output;
}

// Copies without a length check: `bytes` must hold at least `key.size()` bytes. Both callers
// request 32.
SymmetricKey toKey(const Bytes& bytes) {
    SymmetricKey key{};
    std::memcpy(key.data(), bytes.data(), key.size());
    return key;
}

PublicKey rawPublicKey(EVP_PKEY* key) {
    PublicKey publicKey{};
    // Goes in as the buffer's capacity and comes back as the number of bytes written, so a key of
    // another size is caught.
    std::size_t length = publicKey.size();
    require(EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length) == 1 && length == publicKey.size(),
            "public key");
    return publicKey;
}

} // namespace

// Hashes the parts as one continuous string. {"ab", "c"} and {"a", "bc"} give the same digest, so
// a caller that needs the boundaries to count must encode them in the parts.
Digest sha256(std::initializer_list<ByteView> parts) {
    MdContext context(EVP_MD_CTX_new());
    require(context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1, "SHA-256");
    for (const auto part : parts) {
        require(EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1, "SHA-256");
    }
    Digest digest{};
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == digest.size(), "SHA-256");
    return digest;
}

Digest hmacSha256(ByteView key, std::initializer_list<ByteView> message) {
    Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    require(mac != nullptr, "HMAC is unavailable");
    MacContext context(EVP_MAC_CTX_new(mac.get()));
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    require(context && EVP_MAC_init(context.get(), key.data(), key.size(), params) == 1, "HMAC");
    // As in `sha256`, the parts are joined without separators.
    for (const auto part : message) {
        require(EVP_MAC_update(context.get(), part.data(), part.size()) == 1, "HMAC");
    }
    Digest digest{};
    std::size_t length = 0;
    require(EVP_MAC_final(context.get(), digest.data(), &length, digest.size()) == 1 && length == digest.size(),
            "HMAC");
    return digest;
}

Bytes hkdf(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length) {
    return hkdfWithMode(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, inputKeyMaterial, salt, info, length);
}

// Skips the extract step, so the input must already be a uniformly random key, such as the result
// of an earlier extract.
Bytes hkdfExpand(ByteView pseudoRandomKey, ByteView info, std::size_t length) {
    return hkdfWithMode(EVP_KDF_HKDF_MODE_EXPAND_ONLY, pseudoRandomKey, {}, info, length);
}

SymmetricKey hkdfKey(ByteView inputKeyMaterial, ByteView salt, ByteView info) {
    return toKey(hkdf(inputKeyMaterial, salt, info, 32));
}

SymmetricKey hkdfExpandKey(ByteView pseudoRandomKey, ByteView info) {
    return toKey(hkdfExpand(pseudoRandomKey, info, 32));
}

// Null in `context_` itself, rather than in `cipher`, marks a cipher object that has been moved
// from.
struct AesGcmCipher::Context {
    EVP_CIPHER_CTX* cipher = nullptr;
};

AesGcmCipher::AesGcmCipher(Direction direction, const SymmetricKey& key)
    : direction_(direction), context_(new Context{EVP_CIPHER_CTX_new()}) {
    if (context_->cipher == nullptr) {
        delete context_;
        throw CryptoFailure("AES-GCM context");
    }
    // The destructor does not run for an object whose constructor throws, so both allocations are
    // released by hand here.
    try {
        rekey(key);
    } catch (...) {
        EVP_CIPHER_CTX_free(context_->cipher);
        delete context_;
        throw;
    }
}

AesGcmCipher::~AesGcmCipher() {
    if (context_ != nullptr) {
        EVP_CIPHER_CTX_free(context_->cipher);
        delete context_;
    }
}

// The source is left with a null context: it can be destroyed or assigned to, but calling another
// method on it would dereference null.
AesGcmCipher::AesGcmCipher(AesGcmCipher&& other) noexcept
    : direction_(other.direction_), context_(std::exchange(other.context_, nullptr)) {}

AesGcmCipher& AesGcmCipher::operator=(AesGcmCipher&& other) noexcept {
    // Without this check a self-move would free the context it is about to take over.
    if (this != &other) {
        this->~AesGcmCipher();
        direction_ = other.direction_;
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

// Sets the cipher, key and direction but no nonce, which each message supplies itself. The
// existing context is reused, so a key change needs no new allocation.
void AesGcmCipher::rekey(const SymmetricKey& key) {
    const int encrypt = direction_ == Direction::seal ? 1 : 0;
    require(EVP_CipherInit_ex(context_->cipher, EVP_aes_256_gcm(), nullptr, key.data(), nullptr, encrypt) == 1,
            "AES-GCM key");
}

// Writes the ciphertext, which is as long as the plaintext, followed by the tag: 5 bytes of
// plaintext need an output of exactly 5 + `gcmTagLength`. The caller must never repeat a nonce
// under the same key, since GCM then loses both secrecy and authenticity.
void AesGcmCipher::seal(GcmNonce nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> ciphertextAndTag) {
    require(direction_ == Direction::seal, "AES-GCM cipher is for opening");
    require(ciphertextAndTag.size() == plaintext.size() + gcmTagLength, "AES-GCM output size");
    EVP_CIPHER_CTX* cipher = context_->cipher;
    int length = 0;
    // Null for the cipher and key keeps those set by `rekey`; just the nonce changes.
    require(EVP_CipherInit_ex(cipher, nullptr, nullptr, nullptr, nonce.data(), 1) == 1, "AES-GCM nonce");
    // A null output tells OpenSSL that these bytes are associated data: authenticated, but not
    // encrypted. They must be given before the plaintext.
    require(EVP_EncryptUpdate(cipher, nullptr, &length, aad.data(), checkedLength(aad.size())) == 1, "AES-GCM aad");
    require(EVP_EncryptUpdate(cipher, ciphertextAndTag.data(), &length, plaintext.data(),
                              checkedLength(plaintext.size())) == 1,
            "AES-GCM seal");
    int finalLength = 0;
    // GCM has no padding, so this writes no further bytes; it completes the tag, which can be
    // fetched only afterwards.
    require(EVP_EncryptFinal_ex(cipher, ciphertextAndTag.data() + length, &finalLength) == 1, "AES-GCM seal");
    require(EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, static_cast<int>(gcmTagLength),
                                ciphertextAndTag.data() + plaintext.size()) == 1,
            "AES-GCM tag");
}

// Returns false for wrong sizes and for a tag that does not match. `plaintext` is written before
// the tag is checked, so its content must not be used after a false result. Using a sealing cipher
// here is a caller's mistake and throws.
bool AesGcmCipher::open(GcmNonce nonce, ByteView aad, ByteView ciphertextAndTag, std::span<std::uint8_t> plaintext) {
    require(direction_ == Direction::open, "AES-GCM cipher is for sealing");
    // The length is compared first because the subtraction is unsigned: an input shorter than the
    // tag would wrap round to a huge size.
    if (ciphertextAndTag.size() < gcmTagLength || plaintext.size() != ciphertextAndTag.size() - gcmTagLength) {
        return false;
    }
    EVP_CIPHER_CTX* cipher = context_->cipher;
    const std::size_t ciphertextLength = plaintext.size();
    // The tag is copied out first: `plaintext` may overlap the input.
    std::uint8_t tag[gcmTagLength];
    std::memcpy(tag, ciphertextAndTag.data() + ciphertextLength, gcmTagLength);
    int length = 0;
    if (EVP_CipherInit_ex(cipher, nullptr, nullptr, nullptr, nonce.data(), 0) != 1 ||
        EVP_DecryptUpdate(cipher, nullptr, &length, aad.data(), checkedLength(aad.size())) != 1 ||
        EVP_DecryptUpdate(cipher, plaintext.data(), &length, ciphertextAndTag.data(),
                          checkedLength(ciphertextLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcmTagLength), tag) != 1) {
        return false;
    }
    int finalLength = 0;
    // The tag is compared here, over the associated data and the whole ciphertext.
    return EVP_DecryptFinal_ex(cipher, plaintext.data() + length, &finalLength) == 1;
}

// Starts a message opened in pieces. The position in that message lives in the shared context, so
// calling `seal`, `open` or `rekey` before `finishOpening` would destroy it.
bool AesGcmCipher::beginOpening(GcmNonce nonce, ByteView aad) {
    require(direction_ == Direction::open, "AES-GCM cipher is for sealing");
    EVP_CIPHER_CTX* cipher = context_->cipher;
    int length = 0;
    return EVP_CipherInit_ex(cipher, nullptr, nullptr, nullptr, nonce.data(), 0) == 1 &&
           EVP_DecryptUpdate(cipher, nullptr, &length, aad.data(), checkedLength(aad.size())) == 1;
}

// Decrypts the next piece in stream order. The plaintext is available at once but stays
// unauthenticated until `finishOpening` succeeds, so a caller must not act on it earlier.
bool AesGcmCipher::openPiece(ByteView ciphertext, std::span<std::uint8_t> plaintext) {
    if (plaintext.size() != ciphertext.size()) {
        return false;
    }
    // An empty view may carry a null pointer, so OpenSSL is not called for it.
    if (ciphertext.empty()) {
        return true;
    }
    int length = 0;
    // GCM is a stream mode: every ciphertext byte gives its plaintext byte at once.
    return EVP_DecryptUpdate(context_->cipher, plaintext.data(), &length, ciphertext.data(),
                             checkedLength(ciphertext.size())) == 1 &&
           static_cast<std::size_t>(length) == ciphertext.size();
}

bool AesGcmCipher::finishOpening(ByteView tag) {
    if (tag.size() != gcmTagLength) {
        return false;
    }
    EVP_CIPHER_CTX* cipher = context_->cipher;
    // The control call takes a non-const pointer, hence the copy.
    std::uint8_t copy[gcmTagLength];
    std::memcpy(copy, tag.data(), gcmTagLength);
    // GCM's final step produces no plaintext; this just gives it a valid place to point at.
    std::uint8_t none[1];
    int finalLength = 0;
    return EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcmTagLength), copy) == 1 &&
           EVP_DecryptFinal_ex(cipher, none, &finalLength) == 1;
}

X25519KeyPair X25519KeyPair::generate() {
    PrivateKey privateKey{};
    // Any 32 bytes will do as a private key, because X25519 itself fixes the required bits
    // whenever the key is used.
    RandomBytes::fill(privateKey.data(), privateKey.size());
    return fromPrivateKey(privateKey);
}

X25519KeyPair X25519KeyPair::fromPrivateKey(const PrivateKey& privateKey) {
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    require(key != nullptr, "X25519 private key");
    // The public key is computed from the private one, so the two halves of the pair always match.
    return X25519KeyPair{privateKey, rawPublicKey(key.get())};
}

// Gives no value when a key cannot be loaded or the peer's point yields no usable secret, so a bad
// peer key is an ordinary result rather than an exception.
std::optional<std::array<std::uint8_t, 32>> x25519SharedSecret(const PrivateKey& privateKey, const PublicKey& peer) {
    PKey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    PKey theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
    if (!own || !theirs) {
        return std::nullopt;
    }
    PKeyContext context(EVP_PKEY_CTX_new(own.get(), nullptr));
    std::array<std::uint8_t, 32> secret{};
    std::size_t length = secret.size();
    // OpenSSL refuses low-order peer points (an all-zero secret) in EVP_PKEY_derive.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), theirs.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size()) {
        return std::nullopt;
    }
    // Checks the result itself as well: an all-zero secret would be the same for every private key
    // and so prove nothing about the peer.
    std::array<std::uint8_t, 32> zero{};
    if (secret == zero) {
        return std::nullopt;
    }
    return secret;
}

Ed25519KeyPair Ed25519KeyPair::generate() {
    PrivateKey seed{};
    RandomBytes::fill(seed.data(), seed.size());
    return fromSeed(seed);
}

// The seed is the whole private key in Ed25519's raw form; the signing scalar and the public key
// are derived from it.
Ed25519KeyPair Ed25519KeyPair::fromSeed(const PrivateKey& seed) {
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    require(key != nullptr, "Ed25519 seed");
    return Ed25519KeyPair{seed, rawPublicKey(key.get())};
}

// Rebuilds the OpenSSL key from the seed on each call, so the pair stays plain data. Ed25519 is
// deterministic: the same seed and message give the same signature.
Signature Ed25519KeyPair::sign(ByteView message) const {
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    MdContext context(EVP_MD_CTX_new());
    require(key && context, "Ed25519 key");
    // The digest is null because Ed25519 does its own hashing. It also needs the whole message at
    // once, hence the one-shot `EVP_DigestSign` instead of updates.
    require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1, "Ed25519 sign");
    Signature signature{};
    std::size_t length = signature.size();
    require(EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) == 1 &&
                length == signature.size(),
            "Ed25519 sign");
    return signature;
}

// An unusable public key and a signature that does not match both give false.
bool ed25519Verify(const PublicKey& publicKey, ByteView message, const Signature& signature) {
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdContext context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Compared with 1 because OpenSSL can also return a negative error code, which a plain truth
    // test would take for success.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

} // namespace ov::crypto
