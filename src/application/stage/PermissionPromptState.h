#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// Where the camera's or the microphone's permission prompt stands: not shown, shown, or shown and
/// holding the pictures back until the user answers.
enum class PermissionPromptState { none, shown, holdingPictures };

template <>
struct EnumTokens<PermissionPromptState> {
    static constexpr std::array<std::string_view, 3> tokens{"none", "shown", "holdingPictures"};
};

} // namespace ov

template <>
struct std::hash<ov::PermissionPromptState> : ov::TokenHash<ov::PermissionPromptState> {};
