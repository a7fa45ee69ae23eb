/*
 * Reduces what a context reports to the one method the owner would use; passcodeSet queries the
 * context, while method is a pure mapping.
 */
#include "platform/security/OwnerPresenceOutcome.h"

namespace ov {

// For example, code -5 gives false, while -6 or a refusal without an error gives true.
bool OwnerPresenceOutcome::passcodeSet(OwnerPresenceContext& context) {
    const auto capability = context.canEvaluate(OwnerPresencePolicy::deviceOwnerAuthentication);
    if (capability.canEvaluate || !capability.error || !capability.error->authentication) {
        return true;
    }
    return capability.error->code != OwnerPresenceError::passcodeNotSet;
}

// The passcode is tested first, so ready biometry without a passcode still gives noLock.
OwnerPresenceMethod OwnerPresenceOutcome::method(bool passcodeSet, bool biometryReady, BiometryType biometryType) {
    if (!passcodeSet) {
        return OwnerPresenceMethod::noLock;
    }
    if (!biometryReady) {
        return OwnerPresenceMethod::accountPassword;
    }
    switch (biometryType) {
    case BiometryType::fingerprint:
        return OwnerPresenceMethod::fingerprint;
    case BiometryType::face:
        return OwnerPresenceMethod::face;
    case BiometryType::iris:
        return OwnerPresenceMethod::iris;
    case BiometryType::none:
        break;
    }
    return OwnerPresenceMethod::accountPassword;
}

} // namespace ov
