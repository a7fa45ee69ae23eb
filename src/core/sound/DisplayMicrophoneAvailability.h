/*
 * Ties each availability state to a text token, for storing it as text and for hashing.
 */
#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace ov {

/// What a display reports about the microphone it lends.
enum class DisplayMicrophoneAvailability { ready, noInput, notDetermined, denied, failed, turnedOff };
template <>
struct EnumTokens<DisplayMicrophoneAvailability> {
    // Tokens stand in the enumerators' order, index 2 being notDetermined for example; a new state
    // needs its token at the same position.
    static constexpr std::array<std::string_view, 6> tokens{"ready", "noInput", "notDetermined", "denied", "failed",
                                                            "turnedOff"};
};
OV_DECLARE_STORED_ENUM(DisplayMicrophoneAvailability);

} // namespace ov

template <>
struct std::hash<ov::DisplayMicrophoneAvailability> : ov::TokenHash<ov::DisplayMicrophoneAvailability> {};
