#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

/// The operating system family a peer runs.
enum class ComputerPlatform { mac, windows };

template <>
struct EnumTokens<ComputerPlatform> {
    static constexpr std::array<std::string_view, 2> tokens{"mac", "windows"};
};

OV_DECLARE_STORED_ENUM(ComputerPlatform);

} // namespace ov
