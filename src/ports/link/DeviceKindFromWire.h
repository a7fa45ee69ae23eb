#pragma once

#include "core/link/LinkKind.h"
#include "wire/control/WireDescriptions.h"

#include <optional>

namespace ov {

/// The device kind a greeting or advertisement states; a peer that states none is a Mac.
constexpr DeviceKind deviceKind(std::optional<wire::WireDeviceKind> stated) noexcept {
    if (!stated) {
        return DeviceKind::computer;
    }
    return *stated == wire::WireDeviceKind::iPad ? DeviceKind::iPad : DeviceKind::iPhone;
}

} // namespace ov
