#pragma once

#include "computer/core/devices/CameraDevicePolicy.h"
#include "core/camera/CameraAvailability.h"
#include "core/link/LinkKind.h"

#include <optional>

namespace ov {

/// The camera helper attaches to the camera extension and feeds it pictures.
enum class CameraHelperStatus { starting, running, failed, extensionUnreachable };

/// Everything the computer knows about one display's camera path.
struct CameraFactInputs {
    CameraDisplayFacts display;
    CameraExtensionState extensionState;
    CameraHelperStatus helper = CameraHelperStatus::starting;
    bool hasFailed = false;
    /// A ready camera then shows as in use.
    bool isInUse = false;
    /// Applications may have to be reopened to see the virtual camera after a new extension instance.
    bool appsMayNeedReopening = false;

    friend bool operator==(const CameraFactInputs&, const CameraFactInputs&) = default;
};

/// The one camera fact shown for a display: a gone display first, then what the display lacks,
/// the user's switch, the extension, the helper, and last the display's own camera.
CameraFact deriveCameraFact(const CameraFactInputs& inputs);

/// Whether a display's camera switch counts as on: over a remote link it is on exactly while the
/// extension is enabled; otherwise the stored value holds.
struct CameraSwitchRule {
    CameraSwitchRule() = delete;

    static bool isSwitchedOn(std::optional<LinkKind> link, bool stored, const CameraExtensionState& extensionState) noexcept;
};

} // namespace ov
