/*
 * Compares the texts of the stage, the waiting screen and the attention items with exact English
 * strings. Each call gets a state and, where the sentence needs one, a computer name, and returns
 * either the finished sentence or no value when that place should stay blank. Much of the checking
 * is about names: what stands in for a missing one, how a long one is shortened, and how several
 * are joined or counted. Exact strings make a change of wording in the catalog show up here as
 * well.
 */
#include "text/AttentionWording.h"
#include "text/StageWording.h"
#include "text/TextCatalog.h"
#include "text/WaitingWording.h"

#include "core/peer/PeerNameCleaning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::stage_wording_test {
namespace {

using StageName = std::optional<std::string>;

TEST(StageWordingTest, KeyTablesHaveTheirCountsAndEnglishTexts) {
    EXPECT_EQ(StageWording::keys().size(), 52u);
    EXPECT_EQ(StageWording::keys().front(), "stage.waitingFor");
    EXPECT_EQ(StageWording::keys().back(), "stage.joinedElsewhereSwitch");
    EXPECT_EQ(AttentionWording::keys().size(), 10u);
    EXPECT_EQ(WaitingWording::keys().size(), 5u);
    EXPECT_EQ(WaitingWording::keys().front(), "mobile.waiting.deviceLinePad");
    // The braced list compiles only while the three keys() functions return the same type. As in
    // the other key tests, a text equal to its key means that the lookup found nothing.
    for (const auto& keys : {StageWording::keys(), AttentionWording::keys(), WaitingWording::keys()}) {
        for (const auto key : keys) {
            EXPECT_NE(TextCatalog::own().string(key), key);
        }
    }
}

TEST(StageWordingTest, TitlesUseTheRightFallbackForAMissingName) {
    struct Case {
        StagePhase phase;
        StageName name;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {StagePhase::waiting(), "Studio", "Waiting for Studio"},
        {StagePhase::waiting(), std::nullopt, "Waiting for a computer"},
        {StagePhase::connecting(), "Studio", "Connecting…"},
        {StagePhase::computerAsleep(), std::nullopt, "Your computer is asleep"},
        {StagePhase::computerAsleep(), "Studio", "Studio is asleep"},
        {StagePhase::computerLocked(), std::nullopt, "Unlock your computer to continue"},
        {StagePhase::connected(), "Studio", std::nullopt},
        {StagePhase::lost(LossCause::linkLost), "Studio", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(StageWording::title(cases[i].phase, cases[i].name), cases[i].title) << "case " << i;
    }
}

TEST(StageWordingTest, PillsNameTheComputerWithTheirOwnFallbacks) {
    struct Case {
        LossCause cause;
        const char* text;
    };
    const std::vector<Case> cases{
        {LossCause::linkLost, "Connection lost"},
        {LossCause::cableUnplugged, "The cable was unplugged"},
        {LossCause::computerQuit, "Orvane quit on your computer"},
        {LossCause::computerAsleep, "Your computer went to sleep"},
        {LossCause::computerSigningIn, "Signing in…"},
        {LossCause::computerSigningOut, "Signing out…"},
        {LossCause::computerRestarting, "Your computer is restarting…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StageWording::pill(c.cause, std::nullopt), c.text);
    }
    // With a name given, it takes the place of "your computer" inside the same sentence.
    EXPECT_EQ(StageWording::pill(LossCause::computerQuit, "Studio"), "Orvane quit on Studio");
}

// Covers each form of the sentence: no name gives "Your computer", one or two are written out, and
// from three on only the number is shown, so the message does not grow with the list.
TEST(StageWordingTest, QuitMessageNamesUpToTwoComputersThenCounts) {
    EXPECT_EQ(StageWording::quitMessage({}), "Your computer will stop using this display.");
    EXPECT_EQ(StageWording::quitMessage({"Studio"}), "Studio will stop using this display.");
    EXPECT_EQ(StageWording::quitMessage({"Studio", "Air"}), "Studio and Air will stop using this display.");
    EXPECT_EQ(StageWording::quitMessage({"A", "B", "C"}), "3 computers will stop using this display.");
    // A long name (70 characters, kept as its first 64) is cut at a word with an ellipsis, as the
    // window title cuts it.
    const std::string kept = *PeerNameCleaning::accepted(
        "Studio workstation of the graphics department on the second floor west");
    // The part that stays is 25 characters long. The next word, "graphics", would bring it to 34,
    // more than the 32 characters that the test of shortened names below works with, so the cut
    // falls before it.
    EXPECT_EQ(StageWording::quitMessage({kept}), "Studio workstation of the\u2026 will stop using this display.");
    EXPECT_EQ(StageWording::computerWindowTitle(kept), "Studio workstation of the\u2026 \u2013 Orvane");
}

TEST(StageWordingTest, NoticesAndTheirButtons) {
    using N = WaitingScreenNotice;
    // The settings app has two styles, and the button titles take the style as an argument. The
    // network button is checked with both and reads the same in each.
    const auto systemSettings = SettingsAppStyle::systemSettings;
    const auto preferences = SettingsAppStyle::systemPreferences;
    const N denied{N::NotVisible{DisplayHiddenReason::localNetworkDenied}};
    const N oneService{N::LinkLocalMissing{LinkLocalCause::ipv6Off({"Wi-Fi"})}};
    const N twoServices{N::LinkLocalMissing{LinkLocalCause::ipv6Off({"Wi-Fi", "Ethernet"})}};
    const N cga{N::LinkLocalMissing{LinkLocalCause::cgaBroken()}};
    const N safe{N::SafeStart{}};
    const N scaled{N::ScaledDisplayMode{}};

    EXPECT_EQ(StageWording::noticeActionTitle(denied, preferences), "Open Desktop Settings");
    EXPECT_EQ(StageWording::noticeActionTitle(oneService, preferences), "Open Network Settings");
    EXPECT_EQ(StageWording::noticeActionTitle(oneService, systemSettings), "Open Network Settings");
    // This cause carries no list of network services, and its button has the general title instead
    // of the one that leads to the network settings.
    EXPECT_EQ(StageWording::noticeActionTitle(cga, systemSettings), "Settings…");
    EXPECT_EQ(StageWording::noticeActionTitle(safe, systemSettings), "Try Again");
    // No value means that the notice has no button. Among the notices checked here, only the safe
    // start is shown to have both a main and a second button.
    EXPECT_EQ(StageWording::noticeActionTitle(scaled, systemSettings), std::nullopt);
    EXPECT_EQ(StageWording::noticeSecondaryActionTitle(safe), "Settings…");
    EXPECT_EQ(StageWording::noticeSecondaryActionTitle(denied), std::nullopt);

    EXPECT_EQ(StageWording::notice(oneService, systemSettings),
              "IPv6 is turned off for Wi-Fi. Turn it on in the network settings.");
    // Two services change more than the list: "Turn it on" becomes "Turn it on for them", so one
    // and several need separate texts.
    EXPECT_EQ(StageWording::notice(twoServices, preferences),
              "IPv6 is turned off for Wi-Fi and Ethernet. Turn it on for them in the network settings.");
    // Compared with the catalog entry instead of a literal, so this line checks which text is
    // chosen and not how it is worded.
    EXPECT_EQ(StageWording::notice(cga, systemSettings), TextCatalog::own().string(std::string_view("stage.linkLocalMissing")));
    EXPECT_EQ(StageWording::notice(N{N::Incompatible{UpdateRequirement::thisMachine}}, systemSettings),
              "This computer needs an update");
}

TEST(StageWordingTest, HintsDetailsToastsAndTitles) {
    EXPECT_EQ(StageWording::keyboardMouseHint(KeyboardMouseStatus::ready, "Studio", false),
              "Use this computer’s keyboard and mouse on Studio.");
    // The last argument tells whether closing the window ends the app, as the table further down
    // spells out. Here it is enough that the two hints differ.
    EXPECT_NE(StageWording::keyboardMouseHint(KeyboardMouseStatus::ready, "Studio", true),
              StageWording::keyboardMouseHint(KeyboardMouseStatus::ready, "Studio", false));
    for (const auto status : {KeyboardMouseStatus::waiting, KeyboardMouseStatus::unavailable,
                              KeyboardMouseStatus::turnedOff}) {
        // Passing true shows that the remark about closing the window is not given on its own when
        // the status has no hint.
        EXPECT_EQ(StageWording::keyboardMouseHint(status, "Studio", true), std::nullopt);
    }
    // The way back is named only where the computer takes the keyboard and mouse.
    EXPECT_EQ(StageWording::keyboardMouseSwitchBack(KeyboardMouseStatus::ready),
              "Control+Alt+Super+K brings them back to this computer.");
    // Kept on this computer by the switch shortcut, a click on the picture gives them to it, and
    // there is nothing to come back from.
    struct Kept {
        KeyboardMouseStatus status;
        bool canCloseApp;
        std::optional<std::string> hint;
    };
    // These rows are the hints for a keyboard and mouse that stay on this computer. Being allowed
    // to close the app adds a second sentence to the ready hint, but does not produce one for a
    // status without a hint. A missing permission still gets its own sentence, because the user
    // has to act on it first.
    for (const auto& row : std::vector<Kept>{
             {KeyboardMouseStatus::ready, false, "Click the picture to use this computer’s keyboard and mouse on Studio."},
             {KeyboardMouseStatus::ready, true,
              "Click the picture to use this computer’s keyboard and mouse on Studio. Closing the window quits Orvane."},
             {KeyboardMouseStatus::needsPermission, false, "To use this keyboard and mouse on Studio, allow Orvane in Settings."},
             {KeyboardMouseStatus::waiting, false, std::nullopt},
             {KeyboardMouseStatus::turnedOff, true, std::nullopt},
         }) {
        // The fourth argument says that the keyboard and mouse are kept here. With it even the
        // ready status loses its way-back text, which it does have when the argument is left out.
        EXPECT_EQ(StageWording::keyboardMouseHint(row.status, "Studio", row.canCloseApp, true), row.hint);
        EXPECT_EQ(StageWording::keyboardMouseSwitchBack(row.status, true), std::nullopt);
    }
    for (const auto status : {KeyboardMouseStatus::waiting, KeyboardMouseStatus::unavailable,
                              KeyboardMouseStatus::turnedOff, KeyboardMouseStatus::needsPermission}) {
        EXPECT_EQ(StageWording::keyboardMouseSwitchBack(status), std::nullopt);
    }
    // A waiting stage shows the kind of link once it is known and nothing before that. A connected
    // stage shows no detail even with a known link, and a sleeping computer gets a fixed sentence
    // that needs no link.
    EXPECT_EQ(StageWording::detail(StagePhase::waiting(), std::nullopt), std::nullopt);
    EXPECT_EQ(StageWording::detail(StagePhase::connected(), LinkKind::wifi), std::nullopt);
    EXPECT_EQ(StageWording::detail(StagePhase::waiting(), LinkKind::wifi), "Wi-Fi");
    EXPECT_EQ(StageWording::detail(StagePhase::computerAsleep(), std::nullopt), "Reconnects when it wakes");
    EXPECT_EQ(StageWording::toast(StageToast{StageToast::Connected{LinkKind::thunderbolt, QualityLevel::highest}}),
              "Connected via Thunderbolt · Highest quality");
    // Without a name the plain window title falls back to the app's name. computerWindowTitle
    // differs in that it adds the app's name after the computer's.
    EXPECT_EQ(StageWording::windowTitle(std::nullopt), "Orvane");
    EXPECT_EQ(StageWording::windowTitle(std::string("Studio")), "Studio");
    EXPECT_EQ(StageWording::computerWindowTitle("Studio"), "Studio \u2013 Orvane");
    EXPECT_EQ(StageWording::separateHint({"A", "B"}), "“A” and “B” are shown in their own windows.");
    EXPECT_EQ(StageWording::separateHint({"Test Computer"}), "“Test Computer” is shown in its own window.");
    // Three names are all written out here, with a comma before the "and", whereas the quit
    // message switches to a number at three.
    EXPECT_EQ(StageWording::separateHint({"A", "B", "C"}), "“A”, “B”, and “C” are shown in their own windows.");
    EXPECT_EQ(StageWording::wake(std::nullopt), "Wake your computer");
}

// Every notice that names a computer, and the desktop-control question, names it shortened to 32
// characters, the notice's own words whole after it; the joined toast says where the name stands, so that a narrow tile shortens only it.
TEST(StageWordingTest, NoticesNameAComputerShortenedAndTheirWordsWhole) {
    const std::string longName = "EvilSecond lineTab[31mRED]0;PWNEDme and mor"; // 43 characters
    // What stays is 31 characters and the ellipsis, 32 together. The only space among those 31
    // follows the tenth character, so a cut at a word would leave just "EvilSecond"; the cut falls
    // inside the word instead. Compare the name in the quit message test, which has a space close
    // to the limit.
    const std::string shown = "EvilSecond lineTab[31mRED]0;PWN\u2026";
    const auto line =
        StageWording::toastLine(StageToast{StageToast::ComputerJoined{longName, ComputerModelFamily::other}});
    EXPECT_EQ(line.text, shown + " joined");
    // Start and length must count bytes, because substr does. The ellipsis takes three bytes in
    // UTF-8, so a shown name of 32 characters has a length of 34. A length counted in characters
    // would cut the ellipsis apart.
    EXPECT_EQ(line.text.substr(line.nameStart, line.nameLength), shown);
    EXPECT_EQ(StageWording::toast(StageToast{StageToast::ComputerJoined{longName, ComputerModelFamily::other}}),
              line.text);
    const auto unnamed =
        StageWording::toastLine(StageToast{StageToast::ComputerJoined{"", ComputerModelFamily::other}});
    EXPECT_EQ(unnamed.text, "Your computer joined");
    EXPECT_EQ(unnamed.text.substr(unnamed.nameStart, unnamed.nameLength), "Your computer");
    // A length of zero marks a toast without a name, which leaves a narrow tile no part to
    // shorten.
    EXPECT_EQ(StageWording::toastLine(StageToast{StageToast::Connected{LinkKind::wifi, QualityLevel::high}}).nameLength,
              0u);

    EXPECT_EQ(StageWording::separateHint({longName}), "\u201c" + shown + "\u201d is shown in its own window.");
    // The quotation marks go around the name after it has been shortened, so the closing mark is
    // not lost with the cut end. The second name is short and stays as it is.
    EXPECT_EQ(StageWording::separateHint({longName, "B"}),
              "\u201c" + shown + "\u201d and \u201cB\u201d are shown in their own windows.");
    EXPECT_EQ(StageWording::keyboardMouseHint(KeyboardMouseStatus::ready, longName, false),
              "Use this computer\u2019s keyboard and mouse on " + shown + ".");
    EXPECT_EQ(StageWording::joined(longName), shown + " joined");
    // The desktop's notification of an arrival no stage tells of: the joined notice's line.
    EXPECT_EQ(StageWording::joinedElsewhereTitle(longName), shown + " joined");
    EXPECT_EQ(StageWording::joinedElsewhereTitle(""), "Your computer joined");
    // The argument decides whether the sentence goes on to name the Alt+Tab shortcut; the first
    // part is the same either way.
    EXPECT_EQ(StageWording::joinedElsewhere(true),
              "Its window is behind the window you are using: Alt+Tab brings it forward.");
    EXPECT_EQ(StageWording::joinedElsewhere(false), "Its window is behind the window you are using.");
    EXPECT_EQ(StageWording::desktopControlTitle(longName),
              "Let " + shown + " control this computer\u2019s keyboard and mouse?");
}

TEST(WaitingWordingTest, LinesOfTheWaitingScreen) {
    // The verb follows the kind of device: "tap" for the phone, "choose" for the computer and also
    // for the iPad.
    EXPECT_EQ(WaitingWording::deviceLine("Tab", DeviceKind::computer), "Open Orvane on Tab and choose this display.");
    EXPECT_EQ(WaitingWording::deviceLine("Tab", DeviceKind::iPad), "Open Orvane on Tab and choose this display.");
    EXPECT_EQ(WaitingWording::deviceLine("Phone", DeviceKind::iPhone), "Open Orvane on Phone and tap this display.");
    // A missing name drops the whole "to …" part here, while the sleeping title replaces it with
    // "Your computer".
    EXPECT_EQ(WaitingWording::connecting(std::nullopt), "Connecting…");
    EXPECT_EQ(WaitingWording::connecting(std::string("Studio")), "Connecting to Studio…");
    EXPECT_EQ(WaitingWording::asleepTitle(std::nullopt), "Your computer is asleep");
    EXPECT_EQ(WaitingWording::testingDetail(std::nullopt), "Your computer is measuring how fast this connection is.");
    EXPECT_EQ(WaitingWording::getComputerAppLine(), "Get Orvane for your computer at orvane.example");
}

TEST(AttentionWordingTest, ItemsAndNotices) {
    EXPECT_EQ(AttentionWording::screenRecording(ScreenRecordingProblem::revoked),
              "Screen sharing permission was taken away.");
    EXPECT_EQ(AttentionWording::bridge(LinkNotReadyReason::serviceDisabled), "The Thunderbolt bridge is turned off.");
    EXPECT_EQ(AttentionWording::cable(PluggedCableCause::macWithoutThunderbolt),
              "This computer has no Thunderbolt port, so the cable connects over USB.");
    // The version is written in its short form: the last zero of 2.1.0 is dropped and 512 does not
    // appear.
    EXPECT_EQ(NoticeWording::versionAvailable(AppVersion{MarketingVersion(2, 1, 0), 512}), "Orvane 2.1 is available");
    EXPECT_EQ(NoticeWording::updateOrvane("Tab"), "Update Orvane on Tab");
}

} // namespace
} // namespace ov::stage_wording_test
