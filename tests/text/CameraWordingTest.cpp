/*
 * Pins the English sentences, offered actions and progress flags that CameraWording gives for
 * camera facts and extension states. Most expected texts are written out in full, so rewording one
 * of them means changing it here too. The name "Tab" is passed in for the display and must come
 * back inside the sentences that mention it. An empty optional stands for a state that shows
 * nothing.
 */
#include "text/CameraWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::camera_wording_test {
namespace {

using CameraLine = std::optional<CameraWording::Line>;
using CameraAction = CameraWording::LineAction;
using CameraPlace = CameraWording::ApprovalPlace;

// Pins the number of keys and both ends of the table, not the order between them. A new key
// changes the count, and one appended at the end also changes the last key expected here.
TEST(CameraWordingTest, KeyTableHasThirtyEightKeysWithEnglishTexts) {
    const auto keys = CameraWording::keys();
    EXPECT_EQ(keys.size(), 38u);
    EXPECT_EQ(keys.front(), "camera.tabTitle");
    EXPECT_EQ(keys.back(), "camera.removeMessage");
    for (const auto key : keys) {
        // A lookup that gives back the key itself is taken as a missing text.
        EXPECT_NE(TextCatalog::own().string(key), key);
    }
}

// Compares each line as a whole, so the text, the actions with their order and the progress flag
// must all match.
TEST(CameraWordingTest, DisplayLinesByFact) {
    using R = CameraUnavailableReason;
    struct Case {
        CameraFact fact;
        CameraLine line;
    };
    // Several facts change their line by a flag or step alone. NotConnected shows a line only with
    // true, and Ready with true asks to reopen apps instead of naming the display. Of the three
    // starting steps, askingDisplay shows no progress, since its sentence asks for a choice on the
    // display. Among the unavailable reasons, denied has a sentence but no action.
    const std::vector<Case> cases{
        {CameraFact{CameraFact::NotConnected{false}}, std::nullopt},
        {CameraFact{CameraFact::NotConnected{true}}, CameraWording::Line{"The camera of Tab works when it connects.", {}, false}},
        {CameraFact{CameraFact::Starting{CameraStartStep::settingUpExtension}},
         CameraWording::Line{"Setting up the camera…", {}, true}},
        {CameraFact{CameraFact::Starting{CameraStartStep::waitingForCamera}},
         CameraWording::Line{"Starting the camera of Tab…", {}, true}},
        {CameraFact{CameraFact::Starting{CameraStartStep::askingDisplay}},
         CameraWording::Line{"Choose Allow on Tab to share its camera.", {}, false}},
        {CameraFact{CameraFact::Ready{true}},
         CameraWording::Line{"The camera is ready. Reopen apps that don’t show it yet.", {}, false}},
        {CameraFact{CameraFact::Ready{false}}, CameraWording::Line{"The camera of Tab is ready.", {}, false}},
        {CameraFact{CameraFact::Unavailable{R::outsideInstalledPlace}},
         CameraWording::Line{"Install Orvane for this user (in ~/.local/share/orvane) to use a display’s camera.",
                             {CameraAction::moveToInstalledPlace}, false}},
        {CameraFact{CameraFact::Unavailable{R::extensionBlocked}},
         CameraWording::Line{"The camera extension was blocked by this computer’s policy.",
                             {CameraAction::tryAgain, CameraAction::learnMore}, false}},
        {CameraFact{CameraFact::Unavailable{R::denied}}, CameraWording::Line{"The camera isn’t allowed on Tab.", {}, false}},
        {CameraFact{CameraFact::Off{}}, std::nullopt},
        {CameraFact{CameraFact::InUse{}}, CameraWording::Line{"The camera is in use.", {}, false}},
    };
    // The index in the message finds the failing row, counted from 0: case 5 is Ready with true.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(CameraWording::line(cases[i].fact, "Tab"), cases[i].line) << "case " << i;
    }
}

TEST(CameraWordingTest, ExtensionLines) {
    using K = CameraExtensionState::Kind;
    const auto enabled = CameraExtensionState::enabled({"1.0", "1"});
    // The state stays enabled in both calls, so the second argument alone decides between the
    // administrator line with its retry and no line at all.
    EXPECT_EQ(CameraWording::extensionLine(enabled, true, CameraPlace::privacyAndSecurity),
              (CameraWording::Line{"An administrator didn’t approve the camera extension.", {CameraAction::tryAgain}, false}));
    EXPECT_EQ(CameraWording::extensionLine(enabled, false, CameraPlace::privacyAndSecurity), std::nullopt);
    // The two failure codes check different halves of the line: 10 its actions in order, 4 its
    // general sentence.
    EXPECT_EQ(CameraWording::extensionLine(CameraExtensionState::failed(10), false, CameraPlace::privacyAndSecurity)
                  ->actions,
              (std::vector<CameraAction>{CameraAction::tryAgain, CameraAction::learnMore}));
    EXPECT_EQ(CameraWording::extensionLine(CameraExtensionState::failed(4), false, CameraPlace::privacyAndSecurity)
                  ->text,
              "The camera extension couldn’t be set up.");
    const auto awaiting = CameraExtensionState::of(K::awaitingApproval);
    // For a state awaiting approval the place picks the sentence: the same state points to the
    // start-up applications here and to the privacy settings below.
    EXPECT_EQ(CameraWording::extensionLine(awaiting, false, CameraPlace::loginItemsAndExtensions)->text,
              "Turn on the camera extension in the start-up applications.");
    EXPECT_EQ(CameraWording::extensionLine(awaiting, false, CameraPlace::privacyAndSecurity)->text,
              "Allow the camera extension in this computer’s privacy settings.");
    EXPECT_TRUE(CameraWording::extensionLine(CameraExtensionState::of(K::activating), false,
                                             CameraPlace::extensionsByCategory)
                    ->showsProgress);
    // Removal is silent, while activation in the same place shows progress.
    EXPECT_EQ(CameraWording::extensionLine(CameraExtensionState::of(K::removing), false, CameraPlace::extensionsByCategory),
              std::nullopt);
}

TEST(CameraWordingTest, TitlesReasonsAndActions) {
    using K = CameraExtensionState::Kind;
    // Titles are coarser than states: a needed restart reads as waiting for approval, and a
    // removal still under way already reads as not installed.
    EXPECT_EQ(CameraWording::extensionStateTitle(CameraExtensionState::of(K::needsRestart)), "Waiting for approval");
    EXPECT_EQ(CameraWording::extensionStateTitle(CameraExtensionState::of(K::removing)), "Not installed");
    EXPECT_EQ(CameraWording::extensionStateTitle(CameraExtensionState::of(K::turnedOff)), "Off");
    // The flag works the other way round from the display line: true gives no reason here but a
    // sentence there, false gives a reason here but no line there.
    EXPECT_EQ(CameraWording::optionReason(CameraFact{CameraFact::NotConnected{true}}), std::nullopt);
    EXPECT_EQ(CameraWording::optionReason(CameraFact{CameraFact::NotConnected{false}}), "not connected");
    EXPECT_EQ(CameraWording::optionReason(CameraFact{CameraFact::Unavailable{CameraUnavailableReason::noCamera}}),
              "no camera");
    // The reason follows the name after a dash, so the option stays readable as one entry.
    EXPECT_EQ(CameraWording::option("Tab", std::string("no camera")), "Tab — no camera");
    EXPECT_EQ(CameraWording::actionTitle(CameraAction::install), "Install");
    EXPECT_EQ(CameraWording::actionTitle(CameraAction::moveToInstalledPlace), "Install for This User");
    EXPECT_EQ(CameraWording::removeTitle(), "Remove…");
}

} // namespace
} // namespace ov::camera_wording_test
