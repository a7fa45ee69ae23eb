/*
 * Declares the typed settings as static accessors, where the template arguments of a
 * SettingDefinition fix both the type of the value and the scope it belongs to. Code that knows
 * which setting it wants uses the accessor and gets compile-time checking, while code that handles
 * settings in bulk, such as look-ups by key, role filters and resets, works on the descriptors.
 * The two views meet in the migration code: SettingsMigrator by default takes its known keys from
 * all(), so a setting has to be listed there for its stored value to survive a schema migration.
 */
#pragma once

#include "core/desktop/CanvasSizing.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogVerbosity.h"
#include "core/peer/Role.h"
#include "core/quality/QualityChoice.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingValueTypes.h"
#include "core/workspace/FullScreenWindowRecords.h"
#include "core/workspace/SavedWorkspaces.h"
#include "core/workspace/ShortcutModifiers.h"
#include "core/workspace/SwitcherModifiers.h"
#include "core/workspace/WindowReturnRecords.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// The one closed list of the system's typed settings. Every definition is built once, on first
/// use, and never changes; `all()` lists their descriptors in the fixed catalogue order.
class SettingsCatalog {
public:
    // The class has static functions and no state, so creating an object of it is ruled out at
    // compile time.
    SettingsCatalog() = delete;

    static const SettingDefinition<bool, GlobalSettingScope>& opensAtLogin();
    static const SettingDefinition<bool, GlobalSettingScope>& showsMenuBarItem();
    static const SettingDefinition<bool, GlobalSettingScope>& returnsWindows();
    // A whole collection of records is a single setting value here, as in returningWindows and
    // workspaces. Migration steps therefore move, copy or drop the collection as one unit under
    // its key and never look at single records.
    static const SettingDefinition<FullScreenWindowRecords, GlobalSettingScope>&
    fullScreenWindows();
    static const SettingDefinition<WindowReturnRecords, GlobalSettingScope>& returningWindows();
    // The switch and its modifiers are two separate settings with their own stored values, a
    // pattern the next pairs repeat. The version 4 migration step moves values from
    // general.movesWindowsWithKeys to shortcuts.movesWindowsWithKeys, so a changed key text needs
    // a renaming step too, or the value under the old key is erased as unknown at the next
    // migration.
    static const SettingDefinition<bool, GlobalSettingScope>& movesWindowsWithKeys();
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope>& moveWindowModifiers();
    static const SettingDefinition<bool, GlobalSettingScope>& snapsWindowsWithKeys();
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope>& snapWindowModifiers();
    static const SettingDefinition<bool, GlobalSettingScope>& showsPictureInPictureWithKeys();
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
    pictureInPictureModifiers();
    static const SettingDefinition<bool, GlobalSettingScope>& controlsDisplayWithKeys();
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
    controlDisplayModifiers();
    static const SettingDefinition<bool, GlobalSettingScope>& switchesWindowsWithKeys();
    // This one uses SwitcherModifiers where the other shortcut pairs use ShortcutModifiers, so its
    // definition has a different type and cannot be listed together with theirs in one typed
    // collection.
    static const SettingDefinition<SwitcherModifiers, GlobalSettingScope>& switchWindowsModifiers();
    static const SettingDefinition<bool, GlobalSettingScope>& brightnessKeysControlDisplay();
    static const SettingDefinition<bool, GlobalSettingScope>& sleepsAndWakesDisplays();
    static const SettingDefinition<bool, GlobalSettingScope>& keepsRunningWithLidClosed();
    static const SettingDefinition<bool, GlobalSettingScope>& wakesForDisplays();
    static const SettingDefinition<bool, GlobalSettingScope>& keepsScreensAwake();
    // The scope is part of where a value is stored. Changing a setting from global to display
    // scope needs a step like SettingsMigration::copyingToEveryDisplay, because a value saved
    // earlier sits at an address without a display and would stay there.
    static const SettingDefinition<ScaleOption, DisplaySettingScope>& scaleOption();
    static const SettingDefinition<ScreenUse, DisplaySettingScope>& screenUse();
    // mirrorScreen and mirrorMaster have exactly the same type, so the compiler does not notice
    // when one is used in place of the other.
    static const SettingDefinition<MirrorMember, DisplaySettingScope>& mirrorScreen();
    static const SettingDefinition<MirrorMember, DisplaySettingScope>& mirrorMaster();
    static const SettingDefinition<bool, DisplaySettingScope>& playsSound();
    static const SettingDefinition<bool, DisplaySettingScope>& usesMicrophone();
    static const SettingDefinition<bool, DisplaySettingScope>& usesCamera();
    static const SettingDefinition<bool, DisplaySettingScope>& displayKeyboardMouse();
    // The version 3 step copies global values of connection.prefersThunderbolt and
    // connection.allowsNetworkMode to the known displays, in line with the display scope of these
    // two definitions.
    static const SettingDefinition<bool, DisplaySettingScope>& prefersThunderbolt();
    static const SettingDefinition<bool, DisplaySettingScope>& allowsNetworkMode();
    static const SettingDefinition<bool, GlobalSettingScope>& pausesUniversalControl();
    // The only definition with DisplayLinkSettingScope; code written for display-scoped
    // definitions does not accept it as it stands.
    static const SettingDefinition<QualityChoice, DisplayLinkSettingScope>& quality();
    // The version 2 step spreads global values of seven keys in the advanced group over the known
    // displays: encoder, colour, frameRateCap, bitRateLimit, lowLatencyMode, preferredLink and
    // remembersArrangement. A display that already has its own value keeps it.
    static const SettingDefinition<EncoderPreference, DisplaySettingScope>& encoder();
    static const SettingDefinition<ColourMode, DisplaySettingScope>& colour();
    static const SettingDefinition<FrameRateCap, DisplaySettingScope>& frameRateCap();
    static const SettingDefinition<BitRateLimit, DisplaySettingScope>& bitRateLimit();
    static const SettingDefinition<bool, DisplaySettingScope>& lowLatencyMode();
    static const SettingDefinition<PreferredLinkClass, DisplaySettingScope>& preferredLink();
    static const SettingDefinition<ListeningPortChoice, GlobalSettingScope>& listeningPort();
    // Moved to displays on its own by the version 5 step, which handles just the key
    // advanced.keepsDisplayWhenDisconnected.
    static const SettingDefinition<bool, DisplaySettingScope>& keepsDisplayWhenDisconnected();
    static const SettingDefinition<bool, DisplaySettingScope>& keepsMotionSmooth();
    static const SettingDefinition<bool, DisplaySettingScope>& remembersArrangement();
    static const SettingDefinition<bool, GlobalSettingScope>& showsStatisticsOverlay();
    static const SettingDefinition<StageLayout, GlobalSettingScope>& stageLayout();
    static const SettingDefinition<bool, GlobalSettingScope>& showsMenuStatistics();
    static const SettingDefinition<LogVerbosity, GlobalSettingScope>& logVerbosity();
    static const SettingDefinition<bool, GlobalSettingScope>& encryptsConnections();
    static const SettingDefinition<bool, GlobalSettingScope>& showsDisplayFiles();
    static const SettingDefinition<bool, GlobalSettingScope>& sharesFilesWithComputers();
    static const SettingDefinition<bool, GlobalSettingScope>& sharesExternalDisks();
    static const SettingDefinition<bool, GlobalSettingScope>& remoteAccess();
    static const SettingDefinition<bool, GlobalSettingScope>& remoteKeepsAwake();
    static const SettingDefinition<bool, GlobalSettingScope>& remoteLocksAtEnd();
    static const SettingDefinition<bool, GlobalSettingScope>& remotePrivateMode();
    static const SettingDefinition<bool, GlobalSettingScope>& remoteOwnScreen();

    // Screenshot settings, which together form ScreenshotSettings.
    static const SettingDefinition<bool, GlobalSettingScope>& screenshotsEnabled();
    // The shortcut settings of this group are plain strings, unlike the modifier types used for
    // the window shortcuts. The type sets no limit on the text, and mixing up two of these
    // accessors still compiles.
    static const SettingDefinition<std::string, GlobalSettingScope>& captureAreaKeys();
    static const SettingDefinition<std::string, GlobalSettingScope>& captureScreenKeys();
    static const SettingDefinition<std::string, GlobalSettingScope>& captureTextKeys();
    static const SettingDefinition<std::string, GlobalSettingScope>& recordScreenKeys();
    static const SettingDefinition<std::string, GlobalSettingScope>& repeatAreaKeys();
    static const SettingDefinition<std::string, GlobalSettingScope>& screenshotFolder();
    static const SettingDefinition<AfterCapture, GlobalSettingScope>& afterCapture();
    static const SettingDefinition<bool, GlobalSettingScope>& capturesWindowShadow();
    static const SettingDefinition<bool, GlobalSettingScope>& recordingShowsPointer();
    static const SettingDefinition<bool, GlobalSettingScope>& showsCaptureLoupe();
    static const SettingDefinition<bool, GlobalSettingScope>& recordsMicrophone();
    static const SettingDefinition<bool, GlobalSettingScope>& recordsComputerSound();
    static const SettingDefinition<ScreenRecordingFormat, GlobalSettingScope>& recordingFormat();
    static const SettingDefinition<std::string, GlobalSettingScope>& recordingMicrophone();
    static const SettingDefinition<std::string, GlobalSettingScope>& markColour();
    static const SettingDefinition<std::string, GlobalSettingScope>& markSize();
    static const SettingDefinition<std::string, GlobalSettingScope>& shapeTool();
    static const SettingDefinition<std::string, GlobalSettingScope>& textLook();
    static const SettingDefinition<std::int64_t, GlobalSettingScope>& timerSeconds();

    // Workspace settings.
    static const SettingDefinition<SavedWorkspaces, GlobalSettingScope>& workspaces();
    static const SettingDefinition<bool, GlobalSettingScope>& opensWorkspacesWithKeys();
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope>& workspaceModifiers();

    /// The remote device's settings. Outside `all()`: no descriptor, so look-ups, the owner filter
    /// and resets do not see it, and a migration drops a value stored under it.
    static const SettingDefinition<RemoteDeviceSettings, GlobalSettingScope>& remoteDevice();

    /// The 78 descriptors in catalogue order: general to remote settings, then the screenshot
    /// settings, then the workspace settings.
    static std::span<const SettingDescriptor> all();
    // The declarations add up to the 78 of all(): 55 from opensAtLogin to remoteOwnScreen, 20 for
    // screenshots and 3 for workspaces, with remoteDevice not counted. A new setting changes one
    // of these numbers and has to join all() as well, or its value is lost when an older store is
    // migrated. The spans are views that do not own the descriptors, whereas descriptors(role)
    // returns a vector that belongs to the caller.
    static std::span<const SettingDescriptor> screenshotDescriptors();
    static std::span<const SettingDescriptor> workspaceDescriptors();
    /// The descriptors whose owner includes the role, in catalogue order.
    static std::vector<SettingDescriptor> descriptors(Role role);
    /// The first descriptor with the key; none for a key no descriptor has.
    static std::optional<SettingDescriptor> descriptor(const SettingKey& key);
};

} // namespace ov
