// The touch-device and remote-access tables: their key lists, English for every key, and the
// choices between texts that the tables make.

#include "text/CommonWording.h"
#include "text/RemoteAccessWording.h"
#include "text/StageWording.h"
#include "text/TextCatalog.h"
#include "text/TouchDeviceWording.h"
#include "text/ValueFormat.h"

#include "text/support/KeyTableCheck.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::touch_and_remote_wording_test {
namespace {

// Most expected texts in this file are read from the catalog through this helper, so rewording a
// catalog entry leaves those checks standing. What they test is which key a wording method picks,
// not how the text reads.
std::string englishOf(std::string_view key) { return TextCatalog::own().string(key); }
// The catalog takes its arguments as a sequence, so the single text goes into an array of one
// first. This only suits keys whose text has one gap to fill.
std::string filledOf(std::string_view key, const std::string& text) {
    const std::string arguments[] = {text};
    return TextCatalog::own().fill(key, arguments);
}

// Covers two groups of keys: classes that publish a key list go through the shared table check,
// and keys without such a list are looked up one by one below it.
TEST(TouchAndRemoteWordingTest, KeyTablesHaveTheirCountsAndOrderAndEveryKeyHasEnglish) {
    // A row holds a label for failures, the published list, its expected length, and the first and
    // last key. Adding or removing a key means changing the number in its row, and a change at
    // either end of a list means changing the key named there too.
    testing::expectKeyTables({
        {"controls", ControlsWording::keys(), 27, "mobile.controls.connected", "mobile.controls.joinFooter"},
        {"firstRun", FirstRunWording::keys(), 10, "mobile.firstRun.welcomeTitlePad", "mobile.firstRun.openMacBodyPhone"},
        {"mobileSettings", MobileSettingsWording::keys(), 9, "mobile.settings.name", "mobile.settings.archiveFileName"},
        {"mobileStatus", MobileStatusWording::keys(), 15, "mobile.status.localNetworkTitle", "mobile.status.reconnect"},
        {"touchFiles", TouchFilesWording::keys(), 13, "mobile.files.share", "mobile.files.approvalMessageWithFoldersPhone"},
        {"touchPencil", TouchPencilWording::keys(), 36, "mobile.touch.title", "mobile.touch.needsPermissionDetail"},
        {"remoteComputers", RemoteComputersWording::keys(), 16, "remote.computers.title", "remote.computers.localNetworkHint"},
        {"remoteFirstRun", RemoteFirstRunWording::keys(), 13, "remote.appName", "remote.firstRun.cameraOff"},
        {"remoteKeyboard", RemoteKeyboardWording::keys(), 29, "remote.key.escape", "remote.key.hideKeyboard"},
        {"remotePairing", RemotePairingWording::keys(), 13, "remote.pairing.deviceNamePhone", "remote.pairing.removeNamed"},
        {"remoteSettings", RemoteSettingsWording::keys(), 41, "remote.settings.faceID", "remote.settings.microphoneNoPC"},
        {"remoteStatus", RemoteStatusWording::keys(), 29, "remote.status.offlineTitle", "remote.status.soundPaused"},
        {"remoteViewer", RemoteViewerWording::keys(), 11, "remote.viewer.connectedOnThisNetwork",
         "remote.viewer.allScreensHint"},
    });
    // The tables without a key table look their own keys up directly.
    for (const auto* key : {"mobile.error.signingOut", "mobile.error.restarting", "mobile.error.keepOpen",
                            "mobile.error.disconnected", "mobile.stage.page", "remote.clipboard.title",
                            "remote.clipboard.footer", "remote.clipboard.pasteAlert.title",
                            "remote.clipboard.pasteAlert.message", "remote.clipboard.denied",
                            "remote.clipboard.settingsFooter", "remote.clipboard.tooLarge", "remote.controls.fitToScreen",
                            "remote.controls.pointer", "remote.controls.viewOnly", "remote.controls.cameraSetUp"}) {
        // This works by comparing the looked-up text with its own key, so it fails for a key that
        // the catalog hands back unchanged. One side is a std::string, so the characters are
        // compared and not the pointers.
        EXPECT_NE(englishOf(key), key) << "no English text for " << key;
    }
}

// The wordings take three device kinds but have only a phone and a tablet text. The computer kind
// must therefore fall to the tablet side, and the phone text must appear for iPhone alone.
TEST(TouchAndRemoteWordingTest, PhoneKeysServeOnlyPhonesAndThisKindOfDeviceReadsAsATablet) {
    const auto phone = FirstRunWording::title(FirstRunWording::Step::welcome, DeviceKind::iPhone);
    const auto pad = FirstRunWording::title(FirstRunWording::Step::welcome, DeviceKind::iPad);
    // The phone and tablet titles have to differ first. If they were equal, the next check would
    // pass even when the device kind was ignored altogether.
    EXPECT_NE(phone, pad);
    EXPECT_EQ(FirstRunWording::title(FirstRunWording::Step::welcome, DeviceKind::computer), pad);
    EXPECT_EQ(RemotePairingWording::unreachable(DeviceKind::computer), RemotePairingWording::unreachable(DeviceKind::iPad));
    // Here the expected key is named outright, so the computer kind is tied to the tablet word
    // itself and not merely to whatever the iPad kind returns.
    EXPECT_EQ(TouchDeviceWords::deviceWord(DeviceKind::computer), englishOf("mobile.controls.thisPad"));
    EXPECT_EQ(TouchDeviceWords::deviceWord(DeviceKind::iPhone), englishOf("mobile.controls.thisPhone"));
}

// Each case pins down one decision: which key is used for given inputs, or which two inputs must
// share a text. Where both sides are calls to wording methods, the case proves only that they
// agree, and would still pass if both changed together.
TEST(TouchAndRemoteWordingTest, ChoicesBetweenTextsFollowTheirTables) {
    const auto mac = englishOf("common.computerMac");
    const auto unknown = englishOf("common.computerUnknown");
    // Both texts are computed while the vector is being built, so every wording call has run
    // before the first comparison. The label is what tells the cases apart when one fails, as they
    // all fail on the same line.
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The control footer names a platform only when the listed computers share one: two Macs give
    // the Mac name, while an empty list and a Mac beside a Windows computer both give the unknown
    // name. A missing platform isn't worded alike everywhere, as the touch controls title falls
    // back to "role.computer" and the pencil caption to "common.computerUnknown". Some inputs
    // share a text on purpose: a relay path reads like a mapped port, the sound consent footer
    // like the camera one, and a device with no lock is still told about the passcode.
    const std::vector<Case> cases{
        {"control footer, no computers", ControlsWording::controlFooter({}),
         filledOf("mobile.controls.controlFooter", unknown)},
        {"control footer, mixed", ControlsWording::controlFooter({ComputerPlatform::mac, ComputerPlatform::windows}),
         filledOf("mobile.controls.controlFooter", unknown)},
        {"control footer, two of one kind", ControlsWording::controlFooter({ComputerPlatform::mac, ComputerPlatform::mac}),
         filledOf("mobile.controls.controlFooter", mac)},
        {"join message, empty list", ControlsWording::joinMessage({}),
         filledOf("mobile.controls.joinMessageMany", CommonWording::quotedList({}))},
        {"status line, connected alone", ControlsWording::statusLine(StagePhase::connected(), std::nullopt, std::nullopt, {}),
         englishOf("mobile.controls.connected")},
        {"status line, with a level", ControlsWording::statusLine(StagePhase::connected(), std::nullopt, QualityLevel::high, {}),
         englishOf("mobile.controls.connected") + " · " + englishOf("quality.high")},
        {"touch controls without a platform", TouchPencilWording::touchControlsTitle(std::nullopt),
         filledOf("mobile.touch.touchControls", englishOf("role.computer"))},
        {"pencil caption without a platform", TouchPencilWording::pencilCaption(std::nullopt),
         filledOf("mobile.touch.pencilCaption", unknown)},
        {"ended line, computer quit", ErrorWording::endedLine(LossCause::computerQuit, std::string("Studio")),
         StageWording::pill(LossCause::computerQuit, std::string("Studio"))},
        {"spoken alt on Windows", RemoteKeyboardWording::spokenName(RemoteKeyboardWording::RowKey::alternate, ComputerPlatform::windows),
         englishOf("remote.key.altWindows")},
        {"spoken command on Windows", RemoteKeyboardWording::spokenName(RemoteKeyboardWording::RowKey::command, ComputerPlatform::windows),
         englishOf("remote.key.windowsName")},
        {"spoken escape", RemoteKeyboardWording::spokenName(RemoteKeyboardWording::RowKey::escape, ComputerPlatform::mac),
         RemoteKeyboardWording::label(RemoteKeyboardWording::RowKey::escape, ComputerPlatform::mac)},
        {"pointer mode, direct", RemoteControlsWording::pointerModeName(TouchMode::direct), englishOf("mobile.touch.touchSection")},
        {"owner check, no lock", RemoteSettingsWording::ownerCheckName(OwnerPresenceMethod::noLock), englishOf("remote.settings.passcode")},
        {"consent footer, sound", RemoteSettingsWording::consentFooter(ConsentFeature::sound, DeviceKind::iPad),
         RemoteSettingsWording::consentFooter(ConsentFeature::camera, DeviceKind::iPad)},
        {"relay path", RemoteViewerWording::pathName(RemotePathKind::relay), RemoteViewerWording::pathName(RemotePathKind::mappedPort)},
        {"clipboard settings footer", RemoteClipboardWording::settingsFooter(),
         filledOf("remote.clipboard.settingsFooter", englishOf("common.yourComputer"))},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong
        // choices.
        EXPECT_EQ(c.text, c.expected) << c.what;
    }
    // The detail is optional: a Windows computer gets none, and a Mac must get some text, whose
    // wording is left open here. Callers have to handle the absent case.
    EXPECT_EQ(TouchPencilWording::needsPermissionDetail(ComputerPlatform::windows), std::nullopt);
    EXPECT_TRUE(TouchPencilWording::needsPermissionDetail(ComputerPlatform::mac).has_value());
    // The description for the high level has a gap for the platform's name, so the expected text
    // is filled with the Windows name. The low level below is compared with its plain catalog
    // text, and needs no platform.
    EXPECT_EQ(ControlsWording::qualityDescription(QualityLevel::high, QualityAvailability::available(), std::nullopt,
                                                  std::nullopt, ComputerPlatform::windows),
              filledOf("quality.highDescription", englishOf("common.computerWindows")));
    EXPECT_EQ(ControlsWording::qualityDescription(QualityLevel::low, QualityAvailability::available(), std::nullopt,
                                                  std::nullopt, std::nullopt),
              englishOf("quality.lowDescription"));
    // Passing a note changes the description. Only the presence of the level's own name is
    // checked, so the sentence around it can be reworded freely, but it must go on saying which
    // level is meant.
    const auto slower = ControlsWording::qualityDescription(QualityLevel::medium, QualityAvailability::available(),
                                                            QualityNote::linkMeasuredSlower, std::nullopt, std::nullopt);
    EXPECT_NE(slower.find(englishOf("quality.medium")), std::string::npos) << slower;
    // These kinds have nothing to add beneath their main text, so their detail list must be empty
    // and not hold an empty string, which would count as one entry.
    for (const auto kind : {MobileStatus::Kind::cableUnpluggedReconnecting, MobileStatus::Kind::computerStoppedSharing,
                            MobileStatus::Kind::computerNeedsUpdate, MobileStatus::Kind::thisDeviceNeedsUpdate,
                            MobileStatus::Kind::pictureFailed}) {
        EXPECT_TRUE(MobileStatusWording::details(MobileStatus::of(kind), DeviceKind::iPad).empty());
    }
    // The counterpart to the loop above: when no computer is found there are two details. Without
    // this check, a method that returned an empty list for every kind would pass.
    EXPECT_EQ(MobileStatusWording::details(MobileStatus::of(MobileStatus::Kind::noComputerFound), DeviceKind::iPad).size(), 2U);
}

// Body and button are optional and independent of each other: a failure can have a body without a
// button, a button without a body, or a title that carries the computer's name.
TEST(TouchAndRemoteWordingTest, RemoteStatusScreensHaveTheBodiesAndButtonsTheirTableGives) {
    // Wraps a bare failure in the status the wording method expects, with the name and device held
    // fixed. Because the device is an iPhone, the expected keys below are the phone ones, such as
    // "remote.status.endedBodyPhone".
    const auto screen = [](RemoteFailure failure) {
        return RemoteStatusWording::text(RemoteStatus{RemoteStatus::Failed{failure}}, "Studio", DeviceKind::iPhone);
    };
    // An expired code and a used one lead to the same advice, to get a new code. Neither offers a
    // button.
    for (const auto failure : {RemoteFailure::pairingCodeExpired, RemoteFailure::pairingCodeUsed}) {
        EXPECT_EQ(screen(failure).body, englishOf("remote.status.newCode"));
        EXPECT_EQ(screen(failure).button, std::nullopt);
    }
    // The two endings mirror each other. A session ended by the computer has no body but can be
    // tried again, while one ended at the computer explains itself and offers no button.
    EXPECT_EQ(screen(RemoteFailure::computerEndedSession).body, std::nullopt);
    EXPECT_EQ(screen(RemoteFailure::computerEndedSession).button, CommonWording::tryAgainTitle());
    EXPECT_EQ(screen(RemoteFailure::endedAtComputer).body, englishOf("remote.status.endedBodyPhone"));
    EXPECT_EQ(screen(RemoteFailure::endedAtComputer).button, std::nullopt);
    // Only the name's presence in the title is tested, since find returns npos when "Studio" is
    // nowhere in it.
    EXPECT_NE(screen(RemoteFailure::computerOffline).title.find("Studio"), std::string::npos);
    EXPECT_EQ(screen(RemoteFailure::pairingDifferentComputer).body,
              filledOf("remote.status.differentComputerBody", std::string("Studio")));
}

// Unlike the choices tested above, the expected captions are written out in English here.
// Rewording one of them in the catalog therefore means changing this test as well.
TEST(TouchAndRemoteWordingTest, ConsentCaptionsSayWhyAFeatureCannotBeLentAndStayAbsentOtherwise) {
    using A = ConsentAvailability;
    // Passing this name gives "On Studio, ..." and passing no name gives "On your computer, ...",
    // so both forms of a caption can be tested.
    const std::optional<std::string> studio{"Studio"};
    // Both sides are optional so that "no caption" is a result of its own: nullopt equals only
    // nullopt, never an empty text.
    struct Case {
        const char* what;
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    // Availability is decided before anything else. The pause flag of the remote camera counts
    // only when the camera is available: it then turns no caption into "Sound paused", while a
    // camera that is off on the computer still asks to be set up and one turned off on the device
    // stays without a caption. Sound denied by the system reads as the microphone, so there is no
    // separate sound text for that case.
    const std::vector<Case> cases{
        {"off on a named computer, sound on a tablet",
         ControlsWording::caption(A::offOnComputer, ConsentFeature::sound, DeviceKind::iPad, studio),
         "On Studio, choose this tablet as the Sound output."},
        {"off on an unnamed computer, camera on a phone",
         ControlsWording::caption(A::offOnComputer, ConsentFeature::camera, DeviceKind::iPhone, std::nullopt),
         "On your computer, choose this phone as the Camera."},
        {"off on the computer, microphone, this kind of device",
         ControlsWording::caption(A::offOnComputer, ConsentFeature::microphone, DeviceKind::computer, studio),
         "On Studio, choose this tablet as the Microphone."},
        {"camera denied by the system",
         ControlsWording::caption(A::deniedBySystem, ConsentFeature::camera, DeviceKind::iPad, studio),
         "Camera access is off"},
        {"microphone denied by the system",
         ControlsWording::caption(A::deniedBySystem, ConsentFeature::microphone, DeviceKind::iPad, studio),
         "Microphone access is off"},
        {"sound denied reads as the microphone",
         ControlsWording::caption(A::deniedBySystem, ConsentFeature::sound, DeviceKind::iPhone, studio),
         "Microphone access is off"},
        {"available", ControlsWording::caption(A::available, ConsentFeature::camera, DeviceKind::iPad, studio),
         std::nullopt},
        {"turned off on the device",
         ControlsWording::caption(A::turnedOff, ConsentFeature::sound, DeviceKind::iPad, studio), std::nullopt},
        {"remote camera running", RemoteControlsWording::cameraCaption(A::available, false, DeviceKind::iPad, studio),
         std::nullopt},
        {"remote camera paused", RemoteControlsWording::cameraCaption(A::available, true, DeviceKind::iPad, studio),
         "Sound paused"},
        {"remote camera off on a named computer",
         RemoteControlsWording::cameraCaption(A::offOnComputer, false, DeviceKind::iPhone, studio),
         "Set up the camera on Studio."},
        {"remote camera off on an unnamed computer, paused",
         RemoteControlsWording::cameraCaption(A::offOnComputer, true, DeviceKind::iPad, std::nullopt),
         "Set up the camera on your computer."},
        {"remote camera turned off, even paused",
         RemoteControlsWording::cameraCaption(A::turnedOff, true, DeviceKind::iPad, studio), std::nullopt},
        {"remote camera denied by the system",
         RemoteControlsWording::cameraCaption(A::deniedBySystem, false, DeviceKind::iPad, studio),
         "Camera access is off"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.what;
    }
    // The device kind never changes the remote camera's caption.
    for (const auto availability : {A::available, A::offOnComputer, A::turnedOff, A::deniedBySystem}) {
        // The flag is passed as true so that the available case compares two real captions; with
        // false, both sides would be absent. The turned-off case has no caption on either side,
        // and the check then shows that neither device adds one.
        EXPECT_EQ(RemoteControlsWording::cameraCaption(availability, true, DeviceKind::iPhone, studio),
                  RemoteControlsWording::cameraCaption(availability, true, DeviceKind::iPad, studio));
    }
}

// The date alone is shown, so the time zone decides which day it is. The moment is chosen half an
// hour before midnight UTC, where a zone that was ignored would give a wrong day.
TEST(TouchAndRemoteWordingTest, AddedDateIsAbbreviatedAndToldByTheDayInTheGivenTimeZone) {
    // 5 March 2026, 23:30 UTC: still the 5th west of Greenwich, already the 6th far east of it.
    const auto lateOnTheFifth = WallClockDate::fromUnixSeconds(1772753400.0);
    // Los Angeles is eight hours behind UTC on this date, which makes it 15:30 on the 5th.
    EXPECT_EQ(RemoteComputersWording::added(lateOnTheFifth, "en", "America/Los_Angeles"), "Added Mar 5, 2026");
    // Kiritimati is fourteen hours ahead, which makes it 13:30 on the 6th. This is the case that
    // fails if the zone is dropped and UTC used instead.
    EXPECT_EQ(RemoteComputersWording::added(lateOnTheFifth, "en", "Pacific/Kiritimati"), "Added Mar 6, 2026");
    EXPECT_EQ(RemoteComputersWording::added(lateOnTheFifth, "en", "UTC"), "Added Mar 5, 2026");
    // The locale orders and writes the date; the time never shows.
    EXPECT_EQ(ValueFormat::abbreviatedDate(lateOnTheFifth, "UTC", "de-DE"), "05.03.2026");
}

} // namespace
} // namespace ov::touch_and_remote_wording_test
