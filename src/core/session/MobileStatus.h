#pragma once

#include "core/common/HashCombine.h"
#include "core/quality/QualityLevel.h"

#include <optional>

namespace ov {

/// A status line of a touch display's session or waiting screen.
struct MobileStatus {
    enum class Kind {
        localNetworkDenied,
        wifiOff,
        noComputerFound,
        cableUnpluggedReconnecting,
        computerStoppedSharing,
        computerNeedsUpdate,
        thisDeviceNeedsUpdate,
        pictureFailed,
        slowConnection,
    };
    Kind kind = Kind::noComputerFound;
    std::optional<QualityLevel> suggested; ///< for `slowConnection` only

    /// Every case but `slowConnection`, which carries its suggested level.
    static constexpr MobileStatus of(Kind kind) noexcept { return {kind, std::nullopt}; }
    static constexpr MobileStatus slowConnection(QualityLevel suggested) noexcept { return {Kind::slowConnection, suggested}; }

    friend constexpr bool operator==(const MobileStatus&, const MobileStatus&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::MobileStatus> {
    std::size_t operator()(const ov::MobileStatus& s) const noexcept { return ov::hashValues(static_cast<int>(s.kind), s.suggested); }
};
