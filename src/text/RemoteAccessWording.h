#pragma once

#include "core/link/LinkKind.h"
#include "core/peer/ComputerPlatform.h"
#include "core/quality/QualityLevel.h"
#include "core/session/ConsentAvailability.h"
#include "core/session/DeviceSettings.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/session/RemoteStatus.h"
#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The texts of remote access, in which a touch device views and controls a computer over the
// local network or the internet. This program opens none of these screens; the tables are kept
// whole with the catalogue. Every call looks its text up again.

/// The clipboard shared with a remote computer.
namespace RemoteClipboardWording {
/// The system symbol shown for the clipboard: a stored name, not a text.
inline constexpr std::string_view symbol = "doc.on.clipboard";
std::string title();
std::string pasteAlertTitle();
std::string pasteAlertMessage();
std::string footer(const std::optional<std::string>& computerName);
std::string denied(const std::optional<std::string>& computerName);
std::string tooLarge(const std::optional<std::string>& computerName);
/// Always says "your computer", never a computer's name.
std::string settingsFooter();
std::string notNowTitle();
std::string openSettingsTitle();
} // namespace RemoteClipboardWording

/// The list of paired computers and their groups.
namespace RemoteComputersWording {
std::string title();
std::string statusLine(RemoteComputerStatus status);
std::string renameTitle();
std::string removeConfirmationTitle(const std::string& computerName);
std::string removeConfirmationBody(DeviceKind device);
std::string addComputerTitle();
std::string newGroupTitle();
std::string groupNameTitle();
std::string renameGroupTitle();
std::string deleteGroupTitle();
std::string deleteGroupConfirmationTitle(const std::string& groupName);
std::string deleteGroupConfirmationBody();
std::string moveToGroupTitle();
std::string moveToGroupAction(const std::string& groupName);
std::string removeFromGroupTitle();
std::string localNetworkHint();
/// When the computer was added, its date abbreviated in `locale` and told by the day in `timeZone`
/// (an Olson identifier; empty for this machine's).
std::string added(WallClockDate date, std::string_view locale, std::string_view timeZone = {});
std::vector<std::string_view> keys();
} // namespace RemoteComputersWording

/// The remote viewer's control panel.
namespace RemoteControlsWording {
std::string statusLine(RemotePathKind path, QualityLevel level);
std::string keyboardTitle();
std::string hideKeyboardTitle();
std::string screensTitle();
std::string fitToScreenTitle();
std::string pointerTitle();
std::string pointerModeName(TouchMode mode);
std::string viewOnlyTitle();
std::string soundPausedCaption();
/// The caption under the camera switch: paused while available, or why it cannot be lent; none
/// while it runs or is switched off on the device. The device kind does not change the text.
std::optional<std::string> cameraCaption(ConsentAvailability availability, bool isPaused, DeviceKind device,
                                         const std::optional<std::string>& computerName);
std::string qualityTitle();
std::string qualityName(QualityLevel level);
std::string recommendedTag();
std::string disconnectTitle();
} // namespace RemoteControlsWording

/// The first-run pages of remote access.
namespace RemoteFirstRunWording {
std::string appName();
std::string welcomeTitle();
std::string welcomeBody(DeviceKind device);
std::string setupTitle();
std::string setupBody();
std::string macLinkTitle();
std::string addTitle();
std::string addBody(DeviceKind device);
std::string scanCodeTitle();
std::string cameraOffTitle();
std::vector<std::string_view> keys();
} // namespace RemoteFirstRunWording

/// The remote viewer's extra key row.
namespace RemoteKeyboardWording {
enum class RowKey {
    escape, tab, control, alternate, command, shift, arrowLeft, arrowRight, arrowUp, arrowDown,
    function, home, end, pageUp, pageDown, forwardDelete
};
/// The key's cap as the computer's platform writes it.
std::string label(RowKey key, ComputerPlatform platform);
/// The key's accessible name.
std::string spokenName(RowKey key, ComputerPlatform platform);
std::string functionKey(std::int64_t number, std::string_view locale);
std::string hideKeyboard();
std::vector<std::string_view> keys();
} // namespace RemoteKeyboardWording

/// Pairing a touch device with a computer.
namespace RemotePairingWording {
std::string deviceNameTitle(DeviceKind device);
std::string linkTitle();
std::string linkBody();
std::string addTitle(const std::string& name);
std::string confirmBody(ComputerPlatform platform);
std::string sameNameBody();
std::string digitsTitle(const std::string& computerName);
std::string readyTitle(const std::string& computerName);
std::string unreachable(DeviceKind device);
std::string removeTitle(const std::string& name);
std::string connectTitle();
std::vector<std::string_view> keys();
} // namespace RemotePairingWording

/// The remote-access settings of the touch device.
namespace RemoteSettingsWording {
enum class Section { general, display, pointerAndTouch, sound, camera, microphone, clipboard, advanced, about };
enum class Gesture {
    drag, tap, doubleTap, doubleTapViewOnly, touchAndHold, holdAndDrag, twoFingerDrag, twoFingerDragZoomed,
    twoFingerTap, pinch, threeFingerTap, threeFingerSwipeSideways, threeFingerSwipeUp
};
std::string sectionTitle(Section section);
std::string ownerCheckName(OwnerPresenceMethod method);
std::string requireOwnerCheckTitle(OwnerPresenceMethod method);
std::string connectReason();
std::string protectionReason();
std::string noPasscodeFooter(DeviceKind device);
std::string allowPasscodeTitle();
std::string allowPasscodeFooter(OwnerPresenceMethod method, DeviceKind device);
std::string pinchZoomsTitle();
std::string pinchTargetName(PinchTarget target);
std::string followPointerTitle();
std::string name(Gesture gesture);
std::string result(Gesture gesture);
std::string defaultQualityTitle();
std::string showStatisticsTitle();
std::string connectionDetailsTitle();
std::string pathTitle();
std::string pathDetail(RemotePathKind path);
std::string latencyTitle();
std::string latency(TimeSpan span, std::string_view locale);
std::string privacyTitle();
std::string computersHeader();
std::string connectedCaption();
std::string consentFooter(ConsentFeature feature, DeviceKind device);
std::string microphoneNoPC();
std::string consentSwitchLabel(const std::string& computerName, ConsentFeature feature);
std::vector<std::string_view> keys();
} // namespace RemoteSettingsWording

/// The three texts of a remote status screen; an absent text differs from an empty one.
struct RemoteStatusText {
    std::string title;
    std::optional<std::string> body;
    /// The title of the screen's action button.
    std::optional<std::string> button;
    friend bool operator==(const RemoteStatusText&, const RemoteStatusText&) = default;
};

/// The remote viewer's status screens.
namespace RemoteStatusWording {
RemoteStatusText text(const RemoteStatus& status, const std::string& computerName, DeviceKind device);
std::vector<std::string_view> keys();
} // namespace RemoteStatusWording

/// The remote viewer's toasts, hints and actions.
namespace RemoteViewerWording {
enum class Action { controls, keyboard, nextScreen, previousScreen, allScreens, disconnect };
std::string connectedToast(RemotePathKind path, QualityLevel level);
std::string pathName(RemotePathKind path);
std::string screenToast(const std::string& screenName, std::int64_t number, std::int64_t count, std::string_view locale);
std::string gestureHint();
std::string zoomHint();
std::string allScreensHint();
std::string allScreensTitle();
std::string screensTitle();
std::string actionName(Action action);
std::vector<std::string_view> keys();
} // namespace RemoteViewerWording

} // namespace ov
