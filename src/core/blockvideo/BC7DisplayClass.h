#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// How the video under a tile layer is decoded on the display; the case names are log and
/// analytics tokens.
enum class BC7DisplayClass { hevc, boxedH264, h264, noHardwareDecode };
template <> struct EnumTokens<BC7DisplayClass> {
    static constexpr std::array<std::string_view, 4> tokens{"hevc", "boxedH264", "h264", "noHardwareDecode"};
};

} // namespace ov
