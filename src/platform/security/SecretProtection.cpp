/*
 * Translates a store's configured protection into the policy for reading and the protection of a
 * new item.
 */
#include "platform/security/SecretProtection.h"

namespace ov {

std::optional<OwnerPresencePolicy> SecretProtection::readPolicy() const {
    if (kind != Kind::ownerPresence) {
        return std::nullopt;
    }
    return passwordAllowed ? OwnerPresencePolicy::deviceOwnerAuthentication
                           : OwnerPresencePolicy::deviceOwnerAuthenticationWithBiometrics;
}

SecretItemProtection SecretProtection::itemProtection(bool passwordSet) const {
    switch (kind) {
    case Kind::afterFirstUnlock:
        return {SecretAvailability::afterFirstUnlock, std::nullopt};
    case Kind::whileUnlocked:
        return {SecretAvailability::whileUnlocked, std::nullopt};
    case Kind::ownerPresence:
        // Without a password the owner check is dropped: `ownerPresence(true)` gives
        // `whileUnlocked` and no check, but `whilePasswordSet` with `ownerOrPassword` once one is
        // set.
        if (!passwordSet) {
            return {SecretAvailability::whileUnlocked, std::nullopt};
        }
        return {SecretAvailability::whilePasswordSet,
                passwordAllowed ? SecretOwnerCheck::ownerOrPassword : SecretOwnerCheck::biometryOnly};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace ov
