#pragma once

#include "core/session/RemoteDeviceSettings.h"
#include "platform/security/OwnerPresenceContext.h"

namespace ov {

/// How the owner would prove presence, from what a context reports.
struct OwnerPresenceOutcome {
    /// False only when the context says no passcode is set; any other refusal counts as set.
    static bool passcodeSet(OwnerPresenceContext& context);
    static OwnerPresenceMethod method(bool passcodeSet, bool biometryReady, BiometryType biometryType);
};

} // namespace ov
