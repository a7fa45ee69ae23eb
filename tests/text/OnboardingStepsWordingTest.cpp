/*
 * Checks which texts the onboarding steps choose for the states of the cable, the search for the
 * display, the display's account, the camera and sound. Most expectations look a text up by its
 * key, so they pin the choice of text and let its wording change freely. A few sentences with
 * names filled in are written out, because there the filling and the grammar are what is tested.
 * Empty optionals and empty lists mean that a row or a tip is left out.
 */
#include "text/CableWording.h"
#include "text/ConnectWording.h"
#include "text/DisplayAccountWording.h"
#include "text/OnboardingStepWording.h"
#include "text/TextCatalog.h"

#include "text/support/KeyTableCheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ov::onboarding_steps_wording_test {
namespace {

// Gives the expected side of most checks below. Were a text missing, both sides could show the
// same bare key and still agree, which is why the first test asks for an English text behind the
// keys.
std::string stepsText(std::string_view key) { return TextCatalog::own().string(key); }

TEST(OnboardingStepsWordingTest, KeyTablesHaveTheirCountsAndEveryKeyHasEnglish) {
    // Each row sets a key table against its expected count and two of its keys, so adding a key to
    // one of these tables means raising its number here.
    testing::expectKeyTables({
        {"cable", CableWording::keys(), 17, "cable.plugIn", "cable.usedByMessage"},
        {"connect", ConnectWording::keys(), 17, "connect.looking", "connect.displayIPv6Off"},
        {"displayAccount", DisplayAccountWording::keys(), 46, "displayAccount.title", "displayAccount.authorizationPrompt"},
    });
    // These keys are listed by hand and looked up one at a time, apart from the three tables
    // above; a new one is covered only once it is added here.
    for (const auto* key :
         {"onboarding.controlAndFiles.title", "onboarding.controlAndFiles.message", "onboarding.controlAndFiles.control",
          "onboarding.controlAndFiles.controlCaption", "onboarding.controlAndFiles.note", "onboarding.sound.title",
          "onboarding.sound.message", "onboarding.sound.speakers", "onboarding.sound.microphone",
          "onboarding.sound.installNote", "onboarding.sound.notConnected", "onboarding.camera.title",
          "onboarding.camera.message", "onboarding.camera.turnOn", "onboarding.later.setUpLater",
          "onboarding.later.doneTitle", "onboarding.later.doneMessage", "onboarding.later.cableNote"}) {
        // The lookup returns a std::string, so this compares characters, not pointers.
        EXPECT_NE(stepsText(key), key) << "no English text for " << key;
    }
}

// Builds one state of each kind first, then checks which title, message, tips, action and
// alternative each of them brings.
TEST(OnboardingStepsWordingTest, CableStatesChooseTheirRow) {
    const auto configuring = CableState::linkedNotReady(LinkNotReadyReason::configuring);
    const auto missing = CableState::linkedNotReady(LinkNotReadyReason::serviceMissing);
    const auto usb = CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt);
    const auto linked = CableState::linked({});
    const auto approval = CableState::awaitingAccessoryApproval();

    EXPECT_TRUE(CableWording::tips(linked).empty());
    EXPECT_TRUE(CableWording::tips(missing).empty());
    EXPECT_TRUE(CableWording::tips(usb).empty());
    // These three states must look the same to the user: the request to plug in a cable, no
    // message, two tips in this order and the network as the way out.
    for (const auto& plugIn : {CableState::noThunderboltHardware(), CableState::none(), CableState::unknown()}) {
        EXPECT_EQ(CableWording::title(plugIn), stepsText("cable.plugIn"));
        EXPECT_EQ(CableWording::message(plugIn), std::nullopt);
        EXPECT_EQ(CableWording::tips(plugIn), (std::vector<std::string>{stepsText("cable.symbolTip"), stepsText("cable.usbTip")}));
        EXPECT_EQ(CableWording::alternativeTitle(plugIn), stepsText("cable.useNetwork"));
    }
    // Only the number of tips is pinned here, not which one it is.
    EXPECT_EQ(CableWording::tips(approval).size(), 1U);
    EXPECT_EQ(CableWording::actionTitle(approval), stepsText("common.openSystemSettings"));

    // Both of these states are linked but not ready, and the reason separates them. While
    // configuring there is nothing to press, only the network as an alternative; with the service
    // missing, a message and a button to the network settings appear.
    EXPECT_EQ(CableWording::actionTitle(configuring), std::nullopt);
    EXPECT_EQ(CableWording::alternativeTitle(configuring), stepsText("cable.useNetwork"));
    // This title comes from the attention texts, so a change there also changes the cable step.
    EXPECT_EQ(CableWording::title(configuring), stepsText("attention.bridgeStarting"));
    EXPECT_EQ(CableWording::actionTitle(missing), stepsText("common.openNetworkSettings"));
    EXPECT_EQ(CableWording::message(missing), stepsText("cable.bridgeMissingMessage"));
    // Neither a cable in a port without Thunderbolt nor a working link offers the network instead.
    EXPECT_EQ(CableWording::alternativeTitle(usb), std::nullopt);
    EXPECT_EQ(CableWording::alternativeTitle(linked), std::nullopt);
    EXPECT_EQ(CableWording::usedBy("Pad"), "Used by Pad");
}

TEST(OnboardingStepsWordingTest, ConnectSearchStatesTheirTipsAndWhyNothingWasFound) {
    const auto notFound = PeerSearchState::notFound();
    // The order of the tips is part of the check. One of them is borrowed from the speed test's
    // texts, so rewording it there shows here too.
    EXPECT_EQ(ConnectWording::tips(notFound),
              (std::vector<std::string>{stepsText("connect.openTip"), stepsText("connect.restartingTip"),
                                        stepsText("speedTest.awake"), stepsText("connect.sameLinkTip")}));
    // Tips belong to a search that has ended without a result; while searching, after a find or
    // with local network access denied there are none.
    for (const auto& state : {PeerSearchState::searching(), PeerSearchState::found(LinkKind::wifi),
                              PeerSearchState::localNetworkDenied()}) {
        EXPECT_TRUE(ConnectWording::tips(state).empty());
    }
    EXPECT_EQ(ConnectWording::actionTitle(notFound), stepsText("common.tryAgain"));
    EXPECT_EQ(ConnectWording::progressLine(PeerSearchState::found(LinkKind::ethernet)), stepsText("status.connecting"));
    EXPECT_EQ(ConnectWording::progressLine(notFound), std::nullopt);

    // With this verdict the machine's own link gives no cause to report, so the state and the
    // optional display name decide the message. The name "Pad" matters when nothing was found and
    // is ignored once the display is found.
    const auto ok = LinkLocalVerdict::ok();
    EXPECT_EQ(ConnectWording::message(notFound, ok, false, false, std::nullopt), std::nullopt);
    EXPECT_EQ(ConnectWording::message(notFound, ok, false, false, std::string("Pad")), ConnectWording::displayIPv6Off("Pad"));
    EXPECT_EQ(ConnectWording::message(PeerSearchState::found(LinkKind::wifi), ok, false, false, std::string("Pad")),
              std::nullopt);
    EXPECT_EQ(ConnectWording::message(PeerSearchState::searching(), ok, false, false, std::nullopt),
              stepsText("connect.lookingMessage"));

    // For this cause the two flags pick the message: true and false offer the repair, true and
    // true say that it did not help, and false and false show the administrator caption.
    const auto broken = LinkLocalVerdict::missing({"en0"}, LinkLocalCause::cgaBroken());
    EXPECT_EQ(ConnectWording::message(notFound, broken, true, false, std::nullopt), stepsText("connect.linkLocalRepair"));
    EXPECT_EQ(ConnectWording::message(notFound, broken, true, true, std::nullopt),
              stepsText("permissions.linkLocalRepairDidNotHelp"));
    EXPECT_EQ(ConnectWording::message(notFound, broken, false, false, std::nullopt),
              stepsText("permissions.linkLocalAdministratorCaption"));
    // Always the newer settings application's wording, singular for one service.
    EXPECT_EQ(ConnectWording::message(notFound, LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Wired"})),
                                      false, false, std::nullopt),
              "IPv6 is turned off for Wired. Turn it on in the network settings.");
    // Two services change more than the list of names: the second sentence gains "for them". The
    // flags are both false as for the broken cause above, yet this cause names its services
    // instead of showing the administrator caption.
    EXPECT_EQ(ConnectWording::message(notFound,
                                      LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Wired", "Dock"})),
                                      false, false, std::nullopt),
              "IPv6 is turned off for Wired and Dock. Turn it on for them in the network settings.");
}

TEST(OnboardingStepsWordingTest, DisplayAccountChangesBlockersAndFailures) {
    // Each change is paired with the key of its title only; the caption's key is derived from it
    // in the loop.
    const std::vector<std::pair<DisplayAccountChange, std::string_view>> changes{
        {DisplayAccountChange::account, "displayAccount.changeAccount"},
        {DisplayAccountChange::powerFailureRestart, "displayAccount.changePower"},
        {DisplayAccountChange::keyboardSetup, "displayAccount.changeKeyboard"},
        {DisplayAccountChange::applicationFolder, "displayAccount.changeFolder"},
        {DisplayAccountChange::logOut, "displayAccount.changeLogOut"},
        {DisplayAccountChange::localNetworkQuestion, "displayAccount.changeNetwork"},
    };
    for (const auto& [change, key] : changes) {
        EXPECT_EQ(DisplayAccountWording::changeTitle(change), stepsText(key));
        // A caption's key is the title's key with "Caption" added: displayAccount.changePower
        // leads to displayAccount.changePowerCaption. A new change must keep to this pattern to
        // pass.
        EXPECT_EQ(DisplayAccountWording::changeCaption(change), stepsText(std::string(key) + "Caption"));
    }
    // An unknown encryption state is worded as if encryption were on; only a definite false gets
    // the other caption.
    EXPECT_EQ(DisplayAccountWording::diskEncryptionCaption(std::nullopt), DisplayAccountWording::diskEncryptionCaption(true));
    EXPECT_EQ(DisplayAccountWording::diskEncryptionCaption(false), stepsText("displayAccount.fileVaultOffCaption"));
    // A cancelled change is no failure to report, so it has no text.
    EXPECT_EQ(DisplayAccountWording::failure(DisplayAccountChangeFailure::cancelled), std::nullopt);
    // Keys do not always follow the enumerators: damaged reads the failedSignature text, and
    // recordUntrusted below reads uncheckedCaption. Searching the catalog by the enumerator's name
    // would miss them.
    EXPECT_EQ(DisplayAccountWording::failure(DisplayAccountChangeFailure::damaged), stepsText("displayAccount.failedSignature"));
    EXPECT_EQ(DisplayAccountWording::blockerTitle(DisplayAccountBlocker::diskEncryptionOn),
              stepsText("displayAccount.fileVaultTitle"));
    EXPECT_EQ(DisplayAccountWording::blockerCaption(DisplayAccountBlocker::recordUntrusted),
              stepsText("displayAccount.uncheckedCaption"));
    // The older settings style has its own key here, unlike the shared opening title, which reads
    // the same for both styles.
    EXPECT_EQ(DisplayAccountWording::turnOffDiskEncryptionTitle(SettingsAppStyle::systemPreferences),
              stepsText("displayAccount.openSecurity12"));
}

TEST(OnboardingStepsWordingTest, CameraLinesShowProgressAndStepTitlesNameTheDisplay) {
    // The argument decides whether the user has something to do: true brings the button to the
    // system settings, false leaves only the line that setup is running. Progress shows in both
    // cases.
    const auto waiting = CameraStepWording::thisMachineLine(true);
    EXPECT_TRUE(waiting.showsProgress);
    EXPECT_EQ(waiting.actions, (std::vector<CameraWording::LineAction>{CameraWording::LineAction::openSystemSettings}));
    const auto settingUp = CameraStepWording::thisMachineLine(false);
    EXPECT_TRUE(settingUp.showsProgress);
    EXPECT_TRUE(settingUp.actions.empty());
    EXPECT_EQ(settingUp.text, stepsText("camera.settingUp"));
    EXPECT_TRUE(CameraStepWording::displayLine("Pad").showsProgress);
    // Asks only that the display's name appears somewhere in the sentence, so the words around it
    // may change.
    EXPECT_NE(CameraStepWording::displayLine("Pad").text.find("Pad"), std::string::npos);
    EXPECT_EQ(SoundStepWording::title("Pad"), "Sound on Pad");
    // The title is shared with the display files texts and has to stay fitting in both places.
    EXPECT_EQ(ControlAndFilesWording::filesTitle(), stepsText("displayFiles.share"));
}

} // namespace
} // namespace ov::onboarding_steps_wording_test
