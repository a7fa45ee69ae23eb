#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/Permissions.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// Whether the virtual display follows the display's whole panel or only its size at the start.
enum class DesktopFit { full, startSizeOnly };
template <>
struct EnumTokens<DesktopFit> {
    static constexpr std::array<std::string_view, 2> tokens{"full", "startSizeOnly"};
};
OV_DECLARE_STORED_ENUM(DesktopFit);

/// What the computer's interface shows of a running picture.
struct ConnectedDetails {
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::high;
    DesktopFit desktopFit = DesktopFit::full;
    bool isEncrypted = false;
    std::optional<PermissionPrompt> awaitedPermission;

    friend bool operator==(const ConnectedDetails&, const ConnectedDetails&) = default;
};

/// Why no session can start: this Mac may not record its screen.
struct SessionBlock {
    ScreenRecordingProblem screenRecording = ScreenRecordingProblem::notGranted;

    /// The block the permission implies; none once it is granted.
    static constexpr std::optional<SessionBlock> current(ScreenRecordingPermission permission) noexcept {
        switch (permission) {
        case ScreenRecordingPermission::granted: return std::nullopt;
        case ScreenRecordingPermission::notGranted: return SessionBlock{ScreenRecordingProblem::notGranted};
        case ScreenRecordingPermission::revoked: return SessionBlock{ScreenRecordingProblem::revoked};
        case ScreenRecordingPermission::relaunchRequired:
            return SessionBlock{ScreenRecordingProblem::relaunchRequired};
        }
        return std::nullopt;
    }

    friend constexpr bool operator==(const SessionBlock&, const SessionBlock&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectedDetails> {
    std::size_t operator()(const ov::ConnectedDetails& d) const noexcept {
        return ov::hashValues(d.link, d.quality, d.desktopFit, d.isEncrypted, d.awaitedPermission);
    }
};
template <>
struct std::hash<ov::SessionBlock> {
    std::size_t operator()(const ov::SessionBlock& b) const noexcept { return ov::hashValues(b.screenRecording); }
};
