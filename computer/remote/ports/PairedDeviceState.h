#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

/// Whether a device paired with this computer may still connect. Stored by its token so that a
/// remembered device keeps its state across versions.
enum class PairedDeviceState { allowed, stopped };

template <>
struct EnumTokens<PairedDeviceState> {
    static constexpr std::array<std::string_view, 2> tokens{"allowed", "stopped"};
};

OV_DECLARE_STORED_ENUM(PairedDeviceState);

} // namespace ov
