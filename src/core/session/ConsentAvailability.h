#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// Whether a feature may be lent to a computer, and why not.
enum class ConsentAvailability { available, offOnComputer, turnedOff, deniedBySystem };

template <>
struct EnumTokens<ConsentAvailability> {
    static constexpr std::array<std::string_view, 4> tokens{"available", "offOnComputer", "turnedOff",
                                                            "deniedBySystem"};
};

} // namespace ov
