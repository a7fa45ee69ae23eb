#pragma once

#include "text/TextKey.h"

namespace ov {

/// The shared keys; other wording tables draw on them too.
#define OV_COMMON_WORDING_KEYS(X)                                                                            \
    X(appName, "app.name")                                                                                   \
    X(continueTitle, "common.continue")                                                                      \
    X(back, "common.back")                                                                                   \
    X(done, "common.done")                                                                                   \
    X(cancel, "common.cancel")                                                                               \
    X(quit, "common.quit")                                                                                   \
    X(reset, "common.reset")                                                                                 \
    X(forget, "common.forget")                                                                               \
    X(tryAgain, "common.tryAgain")                                                                           \
    X(testAgain, "common.testAgain")                                                                         \
    X(testNow, "common.testNow")                                                                             \
    X(retry, "common.retry")                                                                                 \
    X(share, "common.share")                                                                                 \
    X(stop, "common.stop")                                                                                   \
    X(on, "common.on")                                                                                       \
    X(off, "common.off")                                                                                     \
    X(close, "common.close")                                                                                 \
    X(notNow, "common.notNow")                                                                               \
    X(switchTitle, "common.switch")                                                                          \
    X(installed, "common.installed")                                                                         \
    X(notInstalled, "common.notInstalled")                                                                   \
    X(removeAction, "common.removeAction")                                                                   \
    X(remove, "common.remove")                                                                               \
    X(deleteNamed, "common.deleteNamed")                                                                     \
    X(openSystemSettings, "common.openSystemSettings")                                                       \
    X(openSystemPreferences, "common.openSystemPreferences")                                                 \
    X(openNetworkSettings, "common.openNetworkSettings")                                                     \
    X(settingsMenu, "common.settingsMenu")                                                                   \
    X(settings, "common.settings")                                                                           \
    X(quitApp, "common.quitApp")                                                                             \
    X(recommended, "common.recommended")                                                                     \
    X(reconnecting, "common.reconnecting")                                                                   \
    X(automatic, "common.automatic")                                                                         \
    X(standard, "common.standard")                                                                           \
    X(allowed, "common.allowed")                                                                             \
    X(orDivider, "common.or")                                                                                \
    X(noValue, "common.noValue")                                                                             \
    X(checkForUpdates, "common.checkForUpdates")                                                             \
    X(installUpdate, "common.installUpdate")                                                                 \
    X(arrangeDisplays, "common.arrangeDisplays")                                                             \
    X(quitAndReopen, "common.quitAndReopen")                                                                 \
    X(otherComputer, "common.otherMac")                                                                      \
    X(yourComputer, "common.yourComputer")                                                                   \
    X(yourComputerStart, "common.yourComputerStart")                                                         \
    X(computerMac, "common.computerMac")                                                                     \
    X(computerWindows, "common.computerWindows")                                                             \
    X(computerUnknown, "common.computerUnknown")                                                             \
    X(computerCount, "common.computerCount")
OV_TEXT_KEYS(CommonWordingKey, OV_COMMON_WORDING_KEYS)
#undef OV_COMMON_WORDING_KEYS

} // namespace ov
