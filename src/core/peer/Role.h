#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

/// The part an installation plays on a link.
enum class Role { computer, display };

template <>
struct EnumTokens<Role> {
    static constexpr std::array<std::string_view, 2> tokens{"computer", "display"};
};

OV_DECLARE_STORED_ENUM(Role);

} // namespace ov
