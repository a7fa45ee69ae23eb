#pragma once

#include "text/TextKey.h"

namespace ov {

/// Keys of the quality, settings, onboarding and about tables that the stage and status wording
/// uses; a key's text is the same whichever table asks for it. The settings window's title is the
/// desktop's form of a window's title (what it shows, a dash, the program), which the stage's
/// windows take too.
#define OV_BORROWED_KEYS(X)                                                                                  \
    X(onboardingWaitingTitle, "onboarding.waitingTitle")                                                     \
    X(onboardingTestingTitle, "onboarding.testingTitle")                                                     \
    X(onboardingTestingMessage, "onboarding.testingMessage")                                                 \
    X(aboutWebsite, "about.website")                                                                         \
    X(qualityNamed, "quality.named")                                                                         \
    X(qualityLow, "quality.low")                                                                             \
    X(qualityMedium, "quality.medium")                                                                       \
    X(qualityHigh, "quality.high")                                                                           \
    X(qualityHighest, "quality.highest")                                                                     \
    X(ipv6Off, "permissions.ipv6Off")                                                                        \
    X(ipv6OffSeveral, "permissions.ipv6OffSeveral")                                                          \
    X(ipv6OffPreferences, "permissions.ipv6OffPreferences")                                                  \
    X(ipv6OffSeveralPreferences, "permissions.ipv6OffSeveralPreferences")                                    \
    X(cableUsbOnlyMessage, "cable.usbOnlyMessage")                                                           \
    X(settingsWindowTitle, "settings.windowTitle")
OV_TEXT_KEYS(BorrowedKey, OV_BORROWED_KEYS)
#undef OV_BORROWED_KEYS

} // namespace ov
