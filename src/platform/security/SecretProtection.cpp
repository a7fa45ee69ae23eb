#include "platform/security/KeychainProtection.h"

namespace ov {

std::optional<OwnerPresencePolicy> KeychainProtection::readPolicy() const {
    if (kind != Kind::ownerPresence) {
        return std::nullopt;
    }
    return passcodeAllowed ? OwnerPresencePolicy::deviceOwnerAuthentication
                           : OwnerPresencePolicy::deviceOwnerAuthenticationWithBiometrics;
}

KeychainItemProtection KeychainProtection::itemProtection(bool passcodeSet) const {
    switch (kind) {
    case Kind::thisDeviceAfterFirstUnlock:
        return {KeychainAccessibility::afterFirstUnlockThisDeviceOnly, std::nullopt};
    case Kind::thisDeviceWhileUnlocked:
        return {KeychainAccessibility::whenUnlockedThisDeviceOnly, std::nullopt};
    case Kind::ownerPresence:
        if (!passcodeSet) {
            return {KeychainAccessibility::whenUnlockedThisDeviceOnly, std::nullopt};
        }
        return {KeychainAccessibility::whenPasscodeSetThisDeviceOnly,
                passcodeAllowed ? KeychainAccessControl::userPresence : KeychainAccessControl::biometryCurrentSet};
    }
    return {};
}

} // namespace ov
