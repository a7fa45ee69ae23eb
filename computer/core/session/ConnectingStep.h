#pragma once

#include "core/common/EnumTokens.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace ov::computer {

/// The step a computer session is at while it is being set up, shown to the user beside the
/// display's name.
enum class ConnectingStep : std::uint8_t {
    dialing,
    exchangingGreetings,
    measuringLink,
    preparingDisplay,
    waitingForPreviousSession,
    startingPicture,
    heldForSetup,
};

OV_DECLARE_STORED_ENUM(ConnectingStep);

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::ConnectingStep> {
    static constexpr std::array<std::string_view, 7> tokens{
        "dialing",         "exchangingGreetings", "measuringLink", "preparingDisplay", "waitingForPreviousSession",
        "startingPicture", "heldForSetup"};
};
} // namespace ov

template <> struct std::hash<ov::computer::ConnectingStep> : ov::TokenHash<ov::computer::ConnectingStep> {};
