/*
 * Answers which owner check is possible from a context made for that one question, and passes
 * confirming and ending trust on to the session.
 */
#include "platform/security/SystemOwnerPresenceCheck.h"

#include "platform/security/OwnerPresenceOutcome.h"

namespace ov {

OwnerPresenceMethod SystemOwnerPresenceCheck::method() const {
    const auto context = session_.makeContext()();
    const bool passcodeSet = OwnerPresenceOutcome::passcodeSet(*context);
    // Biometry is asked about separately from the password, as either can be present without the
    // other.
    const bool biometryReady =
        context->canEvaluate(OwnerPresencePolicy::deviceOwnerAuthenticationWithBiometrics).canEvaluate;
    return OwnerPresenceOutcome::method(passcodeSet, biometryReady, context->biometryType());
}

asio::awaitable<OwnerPresenceResult> SystemOwnerPresenceCheck::confirm(std::string reason) {
    // Uses the policy that `readPolicy` pairs with an allowed password, not the biometrics-only
    // one.
    return session_.confirm(OwnerPresencePolicy::deviceOwnerAuthentication, std::move(reason));
}

asio::awaitable<void> SystemOwnerPresenceCheck::endTrust() { return session_.invalidate(); }

} // namespace ov
