#pragma once

#include "application/stage/PermissionPromptState.h"
#include "core/identity/Identifier.h"

#include <unordered_set>

namespace ov {

/// Who waits for the system's answer to a device permission request.
struct PermissionPromptWaiters {
    bool isAsking = false;
    std::unordered_set<InstallationID> askers;
};

} // namespace ov
