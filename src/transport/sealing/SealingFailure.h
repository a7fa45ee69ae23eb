#pragma once

#include "core/common/EnumTokens.h"
#include "core/session/ConnectionFailure.h"
#include "wire/text/WireError.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace ov {

enum class SealingFailureCase {
    recordTooLarge,
    recordRejected,
    truncatedRecord,
    unexpectedPreamble,
    invalidPeerKey,
    invalidSignature,
    wrongInstallation,
    identityChanged,
    unusableIdentity,
    cipherFailed,
};

template <>
struct EnumTokens<SealingFailureCase> {
    static constexpr std::array<std::string_view, 10> tokens{
        "recordTooLarge",   "recordRejected",    "truncatedRecord", "unexpectedPreamble", "invalidPeerKey",
        "invalidSignature", "wrongInstallation", "identityChanged", "unusableIdentity",   "cipherFailed"};
};

/// The one error of sealing and of the handshakes. Never carries key material.
class SealingFailure : public std::exception {
public:
    using Case = SealingFailureCase;

    explicit SealingFailure(Case which, std::int64_t length = 0) noexcept
        : which_(which), length_(which == Case::recordTooLarge ? length : 0) {}
    static SealingFailure recordTooLarge(std::int64_t length) noexcept { return SealingFailure(Case::recordTooLarge, length); }

    Case which() const noexcept { return which_; }
    /// The announced or asked length of `recordTooLarge`; 0 for every other case.
    std::int64_t length() const noexcept { return length_; }

    /// How a channel that meets this failure reports it: `recordTooLarge` with the length (never
    /// below 0) and the 1 MiB limit, a cut record as `truncated(20, 0)`, anything else `recordRejected`.
    wire::WireError wireError() const;
    /// How a session sees it: `identityChanged` stays itself, everything else is `encryptionFailed`.
    ConnectionFailure connectionFailure() const noexcept;
    /// The case name, with the length in parentheses for `recordTooLarge`.
    std::string description() const;
    const char* what() const noexcept override { return toToken(which_).data(); }

    friend bool operator==(const SealingFailure& a, const SealingFailure& b) noexcept {
        return a.which_ == b.which_ && a.length_ == b.length_;
    }

private:
    Case which_;
    std::int64_t length_;
};

} // namespace ov

template <>
struct std::hash<ov::SealingFailure> {
    std::size_t operator()(const ov::SealingFailure& failure) const noexcept {
        return std::hash<std::int64_t>{}(failure.length()) * 31U + static_cast<std::size_t>(failure.which());
    }
};
template <>
struct std::hash<ov::SealingFailureCase> : ov::TokenHash<ov::SealingFailureCase> {};
