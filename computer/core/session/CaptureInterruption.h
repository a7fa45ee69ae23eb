#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// Why the computer's screen capture stopped, as the frame source reports it.
enum class CaptureInterruption {
    stoppedByUserThroughSystem,
    stoppedBySystem,
    displayNotFound,
    notPermitted,
    noCapturableDisplays,
};
template <>
struct EnumTokens<CaptureInterruption> {
    static constexpr std::array<std::string_view, 5> tokens{"stoppedByUserThroughSystem", "stoppedBySystem",
                                                            "displayNotFound", "notPermitted", "noCapturableDisplays"};
};

} // namespace ov
