#pragma once

#include "core/identity/Identifier.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// A peer installation's 32-byte public identity key.
struct PeerIdentityKey {
    static constexpr std::size_t byteCount = 32;
    std::vector<std::uint8_t> bytes;

    /// None unless exactly 32 bytes.
    static std::optional<PeerIdentityKey> fromBytes(std::span<const std::uint8_t> bytes);

    friend bool operator==(const PeerIdentityKey&, const PeerIdentityKey&) = default;
};

/// This machine's private identity seed. It never describes its bytes: logs, test output and
/// debug dumps all see "<connection identity seed>".
struct ConnectionIdentitySeed {
    static constexpr std::size_t byteCount = 32;
    /// Kept as given, of any length; a seed of another length is refused when a key is derived.
    std::vector<std::uint8_t> bytes;

    std::string description() const { return "<connection identity seed>"; }
    friend std::ostream& operator<<(std::ostream& out, const ConnectionIdentitySeed& seed) { return out << seed.description(); }
    friend bool operator==(const ConnectionIdentitySeed&, const ConnectionIdentitySeed&) = default;
};

/// A display's identity as its signature proved it during the files handshake.
struct SignedDisplayIdentity {
    PeerIdentityKey identityKey;
    InstallationID installationID;
    friend bool operator==(const SignedDisplayIdentity&, const SignedDisplayIdentity&) = default;
};

/// What the listener uses to answer sealed offers.
struct ListenerSecurity {
    bool requiresEncryption = false;
    std::optional<ConnectionIdentitySeed> identitySeed;
    std::optional<InstallationID> installationID;

    static ListenerSecurity plain() { return {}; }
    friend bool operator==(const ListenerSecurity&, const ListenerSecurity&) = default;
};

/// Makes seeds and derives public keys (Ed25519).
class ConnectionIdentitySeedFactory {
public:
    virtual ~ConnectionIdentitySeedFactory() = default;
    virtual ConnectionIdentitySeed makeSeed() const = 0;
    /// None when the seed is not 32 bytes or not a valid key.
    virtual std::optional<PeerIdentityKey> identityKey(const ConnectionIdentitySeed& seed) const = 0;
};

class IdentitySignatures {
public:
    virtual ~IdentitySignatures() = default;
    virtual std::optional<std::vector<std::uint8_t>> signature(std::span<const std::uint8_t> bytes,
                                                               const ConnectionIdentitySeed& by) const = 0;
    virtual bool isValid(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> of,
                         const PeerIdentityKey& by) const = 0;
};

} // namespace ov

template <>
struct fmt::formatter<ov::ConnectionIdentitySeed> : fmt::formatter<std::string_view> {
    auto format(const ov::ConnectionIdentitySeed&, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format("<connection identity seed>", context);
    }
};

template <>
struct std::hash<ov::PeerIdentityKey> {
    std::size_t operator()(const ov::PeerIdentityKey& key) const noexcept {
        std::size_t seed = 0;
        for (const auto byte : key.bytes) {
            seed = seed * 131U + byte;
        }
        return seed;
    }
};
template <>
struct std::hash<ov::SignedDisplayIdentity> {
    std::size_t operator()(const ov::SignedDisplayIdentity& identity) const noexcept {
        return std::hash<ov::PeerIdentityKey>{}(identity.identityKey) * 31U +
               std::hash<ov::InstallationID>{}(identity.installationID);
    }
};
