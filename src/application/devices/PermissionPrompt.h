#pragma once

#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"

#include <unordered_set>

namespace ov {

/// The state of the system's prompt for this machine's camera or microphone, as the stage shows it:
/// no prompt, a prompt, or a prompt that holds back computers' pictures while it waits.
enum class PermissionPromptState { none, shown, holdingPictures };

template <>
struct EnumTokens<PermissionPromptState> {
    static constexpr std::array<std::string_view, 3> tokens{"none", "shown", "holdingPictures"};
};

/// Who waits for the system's answer to a device permission request.
struct PermissionPromptWaiters {
    bool isAsking = false;
    std::unordered_set<InstallationID> askers;
};

} // namespace ov
