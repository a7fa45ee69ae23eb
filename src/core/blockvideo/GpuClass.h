#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// The vendor class of the device that composes block video.
enum class GpuClass { apple, intel, amd, nvidia };

template <>
struct EnumTokens<GpuClass> {
    static constexpr std::array<std::string_view, 4> tokens{"apple", "intel", "amd", "nvidia"};
};

} // namespace ov
