#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::updates {

/// The Ed25519 public key that signs update archives: 32 bytes.
using ArchiveKey = std::array<std::uint8_t, 32>;

/// Checks an archive's Ed25519 signature over its whole file with OpenSSL, before anything reads
/// the archive as an archive.
struct ArchiveSignature {
    /// The key from its standard base64 text; why not when the text is not base64 of 32 bytes.
    static std::expected<ArchiveKey, std::string> key(std::string_view base64);
    /// Nothing when `signatureBase64` is a valid signature of `archive`'s bytes by `key`; else why not.
    static std::optional<std::string> check(const std::filesystem::path& archive, std::string_view signatureBase64,
                                            const ArchiveKey& key);
    /// The same over bytes in memory.
    static std::optional<std::string> check(std::span<const std::uint8_t> bytes, std::string_view signatureBase64,
                                            const ArchiveKey& key);
};

} // namespace ov::updates
