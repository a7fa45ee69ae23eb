#pragma once

#include "platform/security/OwnerPresenceContext.h"

#include <optional>

namespace ov {

/// When a secret may be read. On this system the secret files are readable by their owner only,
/// whatever the availability; it decides only whether a write asks for an owner check.
enum class SecretAvailability { afterFirstUnlock, whilePasswordSet, whileUnlocked };
/// The owner check a secret asks for on each use.
enum class SecretOwnerCheck { ownerOrPassword, biometryOnly };

/// The protection of one new secret.
struct SecretItemProtection {
    SecretAvailability availability = SecretAvailability::afterFirstUnlock;
    std::optional<SecretOwnerCheck> ownerCheck;
    friend bool operator==(const SecretItemProtection&, const SecretItemProtection&) = default;
};

/// The protection of the secrets a store writes, and the owner check its reads and writes need.
struct SecretProtection {
    enum class Kind { ownerPresence, afterFirstUnlock, whileUnlocked };

    Kind kind = Kind::afterFirstUnlock;
    /// For `ownerPresence`: biometry or the account password, else biometry only.
    bool passwordAllowed = false;

    static SecretProtection ownerPresence(bool passwordAllowed) { return {Kind::ownerPresence, passwordAllowed}; }
    static SecretProtection afterFirstUnlock() { return {Kind::afterFirstUnlock, false}; }
    static SecretProtection whileUnlocked() { return {Kind::whileUnlocked, false}; }

    std::optional<OwnerPresencePolicy> readPolicy() const;
    SecretItemProtection itemProtection(bool passwordSet) const;

    friend bool operator==(const SecretProtection& a, const SecretProtection& b) {
        return a.kind == b.kind && (a.kind != Kind::ownerPresence || a.passwordAllowed == b.passwordAllowed);
    }
};

} // namespace ov
