#pragma once

#include "application/services/SectionValues.h"
#include "application/services/SnapshotFacade.h"
#include "core/analytics/TouchDeviceAnalytics.h"
#include "core/camera/CameraAvailability.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <set>
#include <vector>

namespace ov {

/// Every known display's camera and the state of the camera extension, as the computer role sees
/// them.
struct CameraOverview {
    std::vector<DisplayCamera> displays;
    CameraExtensionState extensionState;
    CameraApprovalPlace approvalPlace = CameraApprovalPlace::privacyAndSecurity;
    bool administratorApprovalNotGiven = false;

    friend bool operator==(const CameraOverview&, const CameraOverview&) = default;
};

/// What the computer role's Camera tab shows.
struct CameraSettingsSnapshot {
    CameraOverview overview;
    /// While a camera choice runs: every display the overview listed when it began.
    std::set<InstallationID> displaysBeingSwitched;
    /// While an extension action or the move into the installed place runs.
    bool isExtensionBusy = false;

    friend bool operator==(const CameraSettingsSnapshot&, const CameraSettingsSnapshot&) = default;
};

/// The computer role's cameras: their overviews, and turning a display's camera on or off and the
/// camera extension's actions. Nothing in this program implements it.
class CameraControl {
public:
    virtual ~CameraControl() = default;
    virtual AsyncQueue<CameraOverview> cameraOverviews() = 0;
    /// Makes that display's camera the one in use.
    virtual asio::awaitable<void> turnCameraOn(InstallationID display) = 0;
    virtual asio::awaitable<void> turnCameraOff(InstallationID display) = 0;
    virtual asio::awaitable<void> removeExtension() = 0;
    virtual asio::awaitable<void> installExtension() = 0;
    /// Retries the extension after a failure.
    virtual asio::awaitable<void> tryAgain() = 0;
    virtual asio::awaitable<void> openApprovalPane() = 0;
    virtual asio::awaitable<void> learnMore() = 0;
};

/// The Camera tab: its snapshot and intents; none throws or answers. Members are called on the
/// facade's executor.
class CameraSettingsFacade : public ScreenFacade<CameraSettingsSnapshot> {
public:
    /// None: no display's camera.
    virtual asio::awaitable<void> chooseCamera(std::optional<InstallationID> chosen) = 0;
    virtual asio::awaitable<void> installExtension() = 0;
    virtual asio::awaitable<void> tryAgain() = 0;
    virtual asio::awaitable<void> removeExtension() = 0;
    virtual asio::awaitable<void> openApprovalPane() = 0;
    virtual asio::awaitable<void> moveToInstalledPlace() = 0;
    virtual asio::awaitable<void> learnMore() = 0;
};

} // namespace ov
