/*
 * Checks an archive's Ed25519 signature with OpenSSL. `key()` turns base64 text into the raw key
 * that both `check()` overloads take; the path overload maps the file and hands its bytes to the
 * other. The result of a check is the reason for refusal, so an empty optional means the signature
 * matches.
 */
#include "updates/engine/ArchiveSignature.h"

#include "wire/text/Base64.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::updates {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

} // namespace

std::expected<ArchiveKey, std::string> ArchiveSignature::key(std::string_view base64) {
    const auto bytes = wire::Base64::decode(base64);
    if (!bytes) {
        return std::unexpected(std::string("the public key is not base64 text"));
    }
    // The size is tested before the copy because `memcpy` below always reads 32 bytes.
    if (bytes->size() != ArchiveKey{}.size()) {
        return std::unexpected(fmt::format("the public key has {} bytes, not 32", bytes->size()));
    }
    ArchiveKey key{};
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::optional<std::string> ArchiveSignature::check(std::span<const std::uint8_t> bytes,
                                                   std::string_view signatureBase64, const ArchiveKey& key) {
    if (signatureBase64.empty()) {
        return std::string("the archive carries no signature");
    }
    // The 64 bytes are 21 groups of three and one byte over. That byte takes two characters, 12
    // bits for 8, and the 4 bits left over are not judged.
    const auto signature = wire::Base64::decode(signatureBase64, wire::Base64::UnusedBits::ignored);
    if (!signature || signature->size() != 64) {
        return std::string("the archive's signature is not base64 text of 64 bytes");
    }
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so the digest argument has to be null.
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        return std::string("the signature check could not be set up");
    }
    // Only 1 means a match; 0 and negative results are both refusals. Ed25519 is verified in one
    // call over the whole message, which is why the file is mapped and not fed in pieces.
    if (EVP_DigestVerify(context.get(), signature->data(), signature->size(), bytes.data(), bytes.size()) != 1) {
        return std::string("the archive's signature does not match the archive and the public key");
    }
    return std::nullopt;
}

std::optional<std::string> ArchiveSignature::check(const std::filesystem::path& archive,
                                                   std::string_view signatureBase64, const ArchiveKey& key) {
    // With `O_NOFOLLOW`, a symbolic link as the last path component makes the open fail.
    const int descriptor = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return fmt::format("the archive {} cannot be read: {}", archive.string(), std::strerror(errno));
    }
    struct stat facts {};
    // Asked of the open descriptor, not the path, so the answer concerns the very file that is
    // mapped below.
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        return fmt::format("the archive {} is not a file", archive.string());
    }
    const auto size = static_cast<std::size_t>(facts.st_size);
    // `mmap` fails for a length of 0, so an empty file is checked as an empty span.
    if (size == 0) {
        ::close(descriptor);
        return check(std::span<const std::uint8_t>(), signatureBase64, key);
    }
    // The mapping stays valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED) {
        return fmt::format("the archive {} cannot be read: {}", archive.string(), std::strerror(errno));
    }
    auto result = check(std::span(static_cast<const std::uint8_t*>(mapped), size), signatureBase64, key);
    ::munmap(mapped, size);
    return result;
}

} // namespace ov::updates
