#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace ov {

/// When the display role starts: when the application is opened, or at power-on.
enum class DisplayStartChoice { whenOpened, atPowerOn };
template <>
struct EnumTokens<DisplayStartChoice> {
    static constexpr std::array<std::string_view, 2> tokens{"whenOpened", "atPowerOn"};
};
OV_DECLARE_STORED_ENUM(DisplayStartChoice);

} // namespace ov
