#pragma once

#include "platform/security/OwnerPresenceContext.h"

#include <optional>

namespace ov {

/// When an item may be read, as the keychain's accessibility classes name it. On this system the
/// file store keeps every item readable by its owner only, whatever the class.
enum class KeychainAccessibility { afterFirstUnlockThisDeviceOnly, whenPasscodeSetThisDeviceOnly, whenUnlockedThisDeviceOnly };
/// The owner check an item asks for on each use.
enum class KeychainAccessControl { userPresence, biometryCurrentSet };

/// The protection of one new item.
struct KeychainItemProtection {
    KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    std::optional<KeychainAccessControl> accessControlFlags;
    friend bool operator==(const KeychainItemProtection&, const KeychainItemProtection&) = default;
};

/// The protection of the items a store writes, and the owner check its reads and writes need.
struct KeychainProtection {
    enum class Kind { ownerPresence, thisDeviceAfterFirstUnlock, thisDeviceWhileUnlocked };

    Kind kind = Kind::thisDeviceAfterFirstUnlock;
    /// For `ownerPresence`: biometry or the account password, else biometry only.
    bool passcodeAllowed = false;

    static KeychainProtection ownerPresence(bool passcodeAllowed) { return {Kind::ownerPresence, passcodeAllowed}; }
    static KeychainProtection thisDeviceAfterFirstUnlock() { return {Kind::thisDeviceAfterFirstUnlock, false}; }
    static KeychainProtection thisDeviceWhileUnlocked() { return {Kind::thisDeviceWhileUnlocked, false}; }

    std::optional<OwnerPresencePolicy> readPolicy() const;
    KeychainItemProtection itemProtection(bool passcodeSet) const;

    friend bool operator==(const KeychainProtection& a, const KeychainProtection& b) {
        return a.kind == b.kind && (a.kind != Kind::ownerPresence || a.passcodeAllowed == b.passcodeAllowed);
    }
};

} // namespace ov
