#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace ov {

/// A developer's forced outcome of the BC7 GPU probe.
enum class BC7ProbeOverride : std::uint8_t {
    fail,
    transient,
};

template <>
struct EnumTokens<BC7ProbeOverride> {
    static constexpr std::array<std::string_view, 2> tokens{"fail", "transient"};
};

/// Stored form: the token text; any other text is a reading error.
OV_DECLARE_STORED_ENUM(BC7ProbeOverride);

} // namespace ov
