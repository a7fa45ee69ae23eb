#pragma once

// The stage phase's header uses std::variant without including it.
#include <variant>

#include "core/analytics/TouchDeviceAnalytics.h"
#include "core/link/LinkKind.h"
#include "core/peer/ComputerPlatform.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityLevel.h"
#include "core/session/ConsentAvailability.h"
#include "core/session/DeviceSettings.h"
#include "core/session/MobileStatus.h"
#include "core/session/SessionEndCause.h"
#include "core/session/StagePhase.h"
#include "core/session/TouchSessionSettings.h"
#include "core/settings/SettingValueTypes.h"
#include "core/settings/SettingVocabulary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The texts of a touch device that shows a computer's screen. This program opens none of its
// screens; the tables are kept whole so that one catalogue serves both sides, and the display's
// own tables borrow a few of their keys. Every call looks its text up again.

/// Stage controls, consent captions and join prompts.
namespace ControlsWording {
std::string keyboardTitle();
std::string disconnectTitle();
std::string controlTitle();
std::string lensTitle();
std::string openSettingsTitle();
std::string joinPagedMessage();
std::string joinShowTitle();
std::string joinFooter();
std::string cancelTitle();
std::string doneTitle();
std::string notNowTitle();
std::string settingsTitle();
std::string title(ConsentFeature feature);
std::string gestureHint(bool isPaged);
std::string deniedAlertTitle(ConsentFeature feature);
std::string deniedAlertMessage(ConsentFeature feature);
std::string lensName(CameraLens lens);
std::string wantsToConnect(const std::string& name);
/// One name, or several (an empty list counts as several), in a quoted list.
std::string joinMessage(const std::vector<std::string>& shownNames);
/// Names the platform every listed computer shares; none or mixed say "computer".
std::string controlFooter(const std::vector<ComputerPlatform>& computers);
std::string keyboardNeedsPermission(std::optional<ComputerPlatform> platform);
std::string keyboardNeedsUpdate(DeviceKind device, const std::optional<std::string>& computerName);
std::string footer(ConsentFeature feature, DeviceKind device, std::optional<ComputerPlatform> platform);
/// The caption under a feature's consent switch: why the feature is off on the computer or denied by
/// the system; none while it is available or switched off on the device itself.
std::optional<std::string> caption(ConsentAvailability availability, ConsentFeature feature, DeviceKind device,
                                   const std::optional<std::string>& computerName);
/// The line under a picture-quality choice.
std::string qualityDescription(QualityLevel level, const QualityAvailability& availability, std::optional<QualityNote> note,
                               const std::optional<std::string>& computerName, std::optional<ComputerPlatform> platform);
/// The stage controls' one-line status.
std::string statusLine(const StagePhase& phase, std::optional<LinkKind> link, std::optional<QualityLevel> level,
                       const std::optional<std::string>& computerName);
std::vector<std::string_view> keys();
} // namespace ControlsWording

/// The lines shown when a touch device loses or ends its connection.
namespace ErrorWording {
std::string returningFromBackground();
std::string pill(LossCause cause, const std::optional<std::string>& computerName);
std::string endedLine(LossCause cause, const std::optional<std::string>& computerName);
} // namespace ErrorWording

/// The touch device's first-run pages.
namespace FirstRunWording {
using Step = MobileFirstRunStep;
std::string title(Step step, DeviceKind device);
std::string body(Step step, DeviceKind device);
std::optional<std::string> address(Step step);
std::string actionTitle(Step step);
std::vector<std::string_view> keys();
} // namespace FirstRunWording

/// The touch device's settings page.
namespace MobileSettingsWording {
std::string nameTitle();
std::string nameFromSystemCaption();
std::string keepScreenOnTitle();
std::string showConnectedMessageTitle();
std::string testConnectionTitle();
std::string availableWhenConnectedCaption();
std::string encryptConnectionsTitle();
std::string showStatisticsOverlayTitle();
std::string archiveFileName();
std::string encryptConnectionsCaption();
std::string advancedHeader();
std::string stageLayoutTitle();
std::string diagnosticsTitle();
std::string exportDiagnosticsTitle();
std::string resetAllTitle();
std::string resetAllConfirmationTitle();
std::string resetAllConfirmationMessage();
std::string resetAllConfirmButtonTitle();
std::string cancelTitle();
std::string pageTitle(SettingsTab tab);
std::string stageLayoutName(StageLayout layout);
std::string stageLayoutCaption(StageLayout layout);
std::string stageLayoutFooter(StageLayout layout);
/// When the last speed test ran (in `timeZone`), over which link and at which level.
std::string lastTest(const LastSpeedTest& test, WallClockDate now, std::string_view timeZone);
std::vector<std::string_view> keys();
} // namespace MobileSettingsWording

/// The status lines of the touch device's waiting screen and stage.
namespace MobileStatusWording {
std::string openAppStoreTitle();
std::string reconnectTitle();
std::string openSettingsTitle();
std::string acceptSuggestion();
std::string declineSuggestion();
std::string title(const MobileStatus& status, DeviceKind device, const std::optional<std::string>& computerName);
/// Empty where the status has no details.
std::vector<std::string> details(const MobileStatus& status, DeviceKind device);
std::vector<std::string_view> keys();
} // namespace MobileStatusWording

/// The page indicator when several computers share the device.
namespace PagerWording {
std::string page(const std::string& computerName, std::int64_t number, std::int64_t count, std::string_view locale);
} // namespace PagerWording

/// File sharing on the touch device.
namespace TouchFilesWording {
std::string pageTitle();
std::string shareTitle();
std::string shareCaption();
std::string foldersHeader();
std::string unavailableLine();
std::string addFolderTitle();
std::string allowedComputersHeader();
std::string noComputers();
std::string answerShareTitle();
std::string answerDontShareTitle();
std::string removeTitle();
std::string appFolderName();
std::string appFolderLine(DeviceKind device);
std::string approvalTitle(const std::string& computerName, DeviceKind device);
std::string approvalMessage(bool includesFolders, DeviceKind device);
std::vector<std::string_view> keys();
} // namespace TouchFilesWording

/// Touch and pencil settings and the gesture reference.
namespace TouchPencilWording {
enum class Gesture { tap, twoFingerTap, touchAndHold, drag, twoFingerDrag, pinch, doubleTap, threeFingerTap };
std::string title();
std::string touchSectionTitle();
std::string modeTitle();
std::string touchFooter();
std::string holdRightClicksTitle();
std::string gesturesTitle();
std::string pencilSectionTitle();
std::string showHoverTitle();
std::string doubleTapTitle();
std::string squeezeTitle();
std::string modeName(TouchMode mode);
std::string touchControlsTitle(std::optional<ComputerPlatform> platform);
std::string pencilControlsTitle(std::optional<ComputerPlatform> platform);
std::string pencilCaption(std::optional<ComputerPlatform> platform);
std::string pencilPlainCaption(std::optional<ComputerPlatform> platform);
std::string pencilFooter(std::optional<ComputerPlatform> platform);
std::string needsPermissionTitle(std::optional<ComputerPlatform> platform);
/// Only a Mac computer has a detail to add.
std::optional<std::string> needsPermissionDetail(std::optional<ComputerPlatform> platform);
std::string name(Gesture gesture);
std::string result(Gesture gesture);
std::string actionName(PencilAction action);
std::vector<std::string_view> keys();
} // namespace TouchPencilWording

/// The rules the touch-device and remote-access tables share.
namespace TouchDeviceWords {
/// The Phone key for a phone, the Pad key for a tablet and for this kind of device.
std::string_view variant(DeviceKind device, std::string_view phoneKey, std::string_view padKey);
/// "this phone" or "this tablet".
std::string deviceWord(DeviceKind device);
std::string platformWord(std::optional<ComputerPlatform> platform);
std::string levelName(QualityLevel level);
/// The name, or "your computer" (`sentenceStart`: "Your computer") without one.
std::string nameOrYourComputer(const std::optional<std::string>& name, bool sentenceStart = false);
} // namespace TouchDeviceWords

} // namespace ov
