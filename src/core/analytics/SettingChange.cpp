/*
 * Decides by key which settings may be reported, and turns a remote device's change into the same
 * pair of texts. The header's madeFrom picks a branch by value type and then asks one of the key
 * checks here; a key that fails its check yields no change. The lists therefore act as an
 * allow-list, matched on the exact text of the key.
 */
#include "core/analytics/SettingChange.h"

#include "core/analytics/RemoteAccessAnalytics.h"

#include "core/settings/SettingsCatalog.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ov {

namespace {

// A boolean setting is reported only if its key stands here, so a new flag stays unreported until
// it is added. The array size has to grow with the list: too small fails to compile, while too
// large leaves empty entries at the end.
constexpr std::array<std::string_view, 36> reportedFlags{
    "general.opensAtLogin",
    "general.showsMenuBarItem",
    "general.returnsWindows",
    "power.keepsRunningWithLidClosed",
    "power.wakesForDisplays",
    "power.keepsScreensAwake",
    "shortcuts.movesWindowsWithKeys",
    "shortcuts.snapsWindowsWithKeys",
    "shortcuts.showsPictureInPictureWithKeys",
    "shortcuts.controlsDisplayWithKeys",
    "shortcuts.switchesWindowsWithKeys",
    "shortcuts.workspaces.isOn",
    "shortcuts.brightnessKeysControlDisplay",
    "power.sleepsAndWakesDisplays",
    "connection.prefersThunderbolt",
    "connection.allowsNetworkMode",
    "connection.pausesUniversalControl",
    "advanced.lowLatencyMode",
    "advanced.keepsDisplayWhenDisconnected",
    "advanced.keepsMotionSmooth",
    "advanced.remembersArrangement",
    "advanced.showsStatisticsOverlay",
    "advanced.showsMenuStatistics",
    "display.playsSound",
    "display.usesMicrophone",
    "display.usesCamera",
    "displays.keyboardMouse",
    "advanced.encryptsConnections",
    "files.showsDisplayFiles",
    "files.sharesWithComputers",
    "files.sharesExternalDisks",
    "remote.privateMode",
    "remote.ownScreen",
    "screenshots.enabled",
    "screenshots.windowShadow",
    "screenshots.showsPointer",
};

// The window switcher's modifiers are absent because they have their own value type, which
// madeFrom compares with a single key.
constexpr std::array<std::string_view, 5> modifierSets{
    "shortcuts.moveWindowModifiers",     "shortcuts.snapWindowModifiers",  "shortcuts.pictureInPictureModifiers",
    "shortcuts.controlDisplayModifiers", "shortcuts.workspaces.modifiers",
};

template <std::size_t N> bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

bool SettingChange::isReportedFlag(std::string_view key) {
    return listed(reportedFlags, key);
}

bool SettingChange::isModifierSet(std::string_view key) {
    return listed(modifierSets, key);
}

bool SettingChange::isScreenshotShortcut(std::string_view key) {
    // Taken from the catalogue's own definitions, so a renamed key still counts.
    static const std::array<std::string, 5> keys{
        SettingsCatalog::captureAreaKeys().key.rawValue(), SettingsCatalog::captureScreenKeys().key.rawValue(),
        SettingsCatalog::captureTextKeys().key.rawValue(), SettingsCatalog::recordScreenKeys().key.rawValue(),
        SettingsCatalog::repeatAreaKeys().key.rawValue(),
    };
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

SettingChange SettingChange::remoteDevice(const RemoteSettingChange& change) {
    AnalyticsPackageParameters parameters = remoteParameters(change);
    // Read by position: the first parameter's value becomes the setting and the second's the
    // value, while the parameter names are dropped. The order in remoteParameters thus matters,
    // and fewer than two entries would make at() throw.
    return {std::move(parameters.at(0).value), std::move(parameters.at(1).value)};
}

} // namespace ov
