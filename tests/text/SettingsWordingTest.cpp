/*
 * Checks the wording of the settings pages and the texts beside them: general, advanced, about,
 * permissions, scale and shared files. Most tests pass values that select one case and compare the
 * result with either a literal sentence or a catalogue entry; the second form proves which entry
 * was picked and keeps passing when that entry is reworded. Texts built from names, versions or
 * paths are mostly compared as whole sentences. The tests share nothing but the process
 * environment, which the last one changes through a guard that puts it back.
 */
#include "text/AboutWording.h"
#include "text/CommonWording.h"
#include "text/AdvancedWording.h"
#include "text/DisplayFilesWording.h"
#include "text/PermissionsWording.h"
#include "text/ScaleWording.h"
#include "text/SettingsWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include "text/support/KeyTableCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::settings_wording_test {
namespace {

// Reads the catalogue directly, so an expectation can name a key instead of repeating its
// sentence. The key table test relies on a key without a text coming back unchanged.
std::string settingsText(std::string_view key) { return TextCatalog::own().string(key); }

TEST(SettingsWordingTest, KeyTablesHaveTheirCountsAndEveryKeyHasEnglish) {
    // Each row holds a table's name, its keys, their number, and the first and last key. Adding a
    // key at the end of a table therefore means changing two values in its row.
    testing::expectKeyTables({
        {"settings", SettingsWording::keys(), 79, "settings.general", "settings.openAtLoginDisplayAccount"},
        {"advanced", AdvancedWording::keys(), 101, "advanced.header", "advanced.stageLayoutTakesEffect"},
        {"about", AboutWording::keys(), 21, "about.version", "about.appleAudioDriverSampleNotice"},
        {"permissions", PermissionsWording::keys(), 44, "permissions.accessibility",
         "permissions.cameraNotInVideoGroup"},
        {"displayFiles", DisplayFilesWording::keys(), 10, "displayFiles.group", "displayFiles.answerDontShare"},
    });
    // These keys belong to none of the tables above, so they are listed one by one. The lookup
    // returns a std::string, which makes the comparison one of content, not of pointers.
    for (const auto* key : {"scale.sample", "scale.largerText", "scale.default", "scale.moreSpace", "scale.sameAsDefault",
                            "scale.looksLike", "windows.group", "windows.returnsWindows", "windows.needsAccessibility",
                            "windows.showPermissions"}) {
        EXPECT_NE(settingsText(key), key) << "no English text for " << key;
    }
}

TEST(SettingsWordingTest, ConnectedComputersAreNamedForOneOrTwoAndCountedOtherwise) {
    using Message = std::string (*)(const std::vector<std::string>&);
    // The three messages share one signature, so the same checks run on each through a function
    // pointer.
    const Message messages[] = {SettingsWording::roleSwitchMessage, SettingsWording::moveQuestionMessage,
                                SettingsWording::reopenQuestionMessage};
    for (const auto message : messages) {
        const auto one = message({"Studio"});
        EXPECT_NE(one.find("Studio"), std::string::npos) << one;
        const auto two = message({"Studio", "Laptop"});
        // The names keep the order of the list. A missing “Studio” fails as well, because npos is
        // the largest position and can't be less than another.
        EXPECT_LT(two.find("Studio"), two.find("Laptop")) << two;
        const auto three = message({"Studio", "Laptop", "Tower"});
        // From three computers on, the count takes the place of the names, so “Studio” must be
        // gone.
        EXPECT_NE(three.find('3'), std::string::npos) << three;
        EXPECT_EQ(three.find("Studio"), std::string::npos) << three;
        // An empty list is counted like a long one and gives 0; it isn't an error and doesn't give
        // an empty text.
        const auto none = message({});
        EXPECT_NE(none.find('0'), std::string::npos) << none;
    }
    EXPECT_EQ(SettingsWording::roleSwitchMessage({"A", "B"}), "A and B will be disconnected.");
    EXPECT_EQ(SettingsWording::roleSwitchMessage({}), "0 computers will be disconnected.");
    EXPECT_EQ(SettingsWording::roleSwitchMessage({"A", "B", "C"}), "3 computers will be disconnected.");
    EXPECT_EQ(SettingsWording::roleSwitchTitle(Role::display), "Use this computer as a Display?");
}

// Every question that says who will be disconnected names each computer as it named itself, with
// what no name may bring taken out, and in the program's own words where nothing readable is left.
TEST(SettingsWordingTest, TheComputersAQuestionNamesAreCleanedAndAnUnnamedOneIsYourComputer) {
    using Message = std::string (*)(const std::vector<std::string>&);
    // The label goes into the trace, so a failure tells which of the three messages broke.
    const std::pair<const char*, Message> messages[] = {{"role", SettingsWording::roleSwitchMessage},
                                                        {"install", SettingsWording::moveQuestionMessage},
                                                        {"reopen", SettingsWording::reopenQuestionMessage}};
    for (const auto& [what, message] : messages) {
        SCOPED_TRACE(what);
        const auto unnamed = message({""});
        // Searching backwards from position 0 can match only at the very start, so this tests what
        // the sentence begins with.
        EXPECT_EQ(unnamed.rfind(CommonWording::computerNameStart(""), 0), 0u) << unnamed;
        // A name made only of control characters has nothing readable left, so it must give the
        // very sentence an empty name gives.
        const auto controls = message({"\x01\n\t"});
        EXPECT_EQ(controls, unnamed);
        // Control characters go without a space in their place, so “Evil” and “Second” run
        // together. Of the escape sequence only the escape character goes; the printable “[31m”
        // stays. The blanks around the name are trimmed, and the one space expected after it
        // belongs to the sentence.
        const auto raw = message({"  Evil\nSecond\x1b[31m  "});
        EXPECT_EQ(raw.rfind("EvilSecond[31m ", 0), 0u) << raw;
        // In second place the unnamed computer takes the form used inside a sentence, not the one
        // that opens it. The leading space in the search makes sure it stands as a word of its
        // own.
        const auto second = message({"Studio", ""});
        EXPECT_NE(second.find(" " + CommonWording::computerName("")), std::string::npos) << second;
    }
    EXPECT_EQ(SettingsWording::moveQuestionMessage({""}), "Your computer will be disconnected while Orvane installs.");
}

TEST(SettingsWordingTest, SettingsWindowsNameTheirTabThenTheProgram) {
    // The separator is an en dash with a space on each side.
    EXPECT_EQ(SettingsWording::windowTitle(SettingsTab::general), "General \u2013 Orvane");
    EXPECT_EQ(SettingsWording::windowTitle(SettingsTab::advanced), "Advanced \u2013 Orvane");
    // The account tab's title is asked for rather than written out, so this line checks only how
    // the title and the program's name are joined.
    EXPECT_EQ(SettingsWording::windowTitle(SettingsTab::account), SettingsWording::tabTitle(SettingsTab::account) + " \u2013 Orvane");
}

TEST(SettingsWordingTest, DesktopControlsCaptionSaysWhatAComputerDoesHereNotWhatThisKeyboardDoes) {
    // Desktop control is a computer's keyboard and mouse acting on this display's desktop; the
    // forwarding of this display's own keyboard and mouse to a computer is another feature.
    EXPECT_EQ(PermissionsWording::displayAccessibilityCaption(),
              "To let a computer you approve use its keyboard and mouse on this display\u2019s desktop.");
    EXPECT_EQ(PermissionsWording::displayAccessibilityCaption().find("to a computer"), std::string::npos);
}

TEST(SettingsWordingTest, TabTitlesBorrowTheirNeighboursKeys) {
    // These titles come from the role, sound and camera entries, so rewording one of those changes
    // the tab as well.
    EXPECT_EQ(SettingsWording::tabTitle(SettingsTab::display), settingsText("role.display"));
    EXPECT_EQ(SettingsWording::tabTitle(SettingsTab::sound), settingsText("sound.switchTitle"));
    EXPECT_EQ(SettingsWording::tabTitle(SettingsTab::camera), settingsText("camera.tabTitle"));
    // The account tab and the header of its page must read the same.
    EXPECT_EQ(SettingsWording::tabTitle(SettingsTab::account), SettingsWording::displayAccountHeader());
    EXPECT_EQ(SettingsWording::stopAuthorizationPrompt().text, settingsText("settings.stopAuthorizationPrompt"));
}

TEST(AdvancedWordingTest, PortsAndFrameRatesAreWrittenInPlainDigits) {
    // Zero is a present value and is written like another port. Only the empty optional below
    // gives the text for a port not in use.
    EXPECT_EQ(AdvancedWording::portInUse(std::uint16_t{0}), "Listening on port 0.");
    // Five digits show that no grouping is applied: 49152, not 49,152.
    EXPECT_EQ(AdvancedWording::portInUse(std::uint16_t{49152}), "Listening on port 49152.");
    EXPECT_EQ(AdvancedWording::portInUse(std::nullopt), settingsText("advanced.portNotInUse"));
    EXPECT_EQ(AdvancedWording::portRangeHint(), "Enter a port from 1024 to 65535.");
    // The enumerator is turned into its number, fortyFive into 45, and then formatted. Comparing
    // with the formatter leaves the unit and number style to ValueFormat.
    EXPECT_EQ(AdvancedWording::frameRateCapName(FrameRateCap::fortyFive, "en"),
              ValueFormat::frameRate(FrameRate(45), "en"));
    EXPECT_EQ(AdvancedWording::frameRateCapName(FrameRateCap::sixty, "en"), ValueFormat::frameRate(FrameRate(60), "en"));
    EXPECT_EQ(AdvancedWording::bitRateLimitValue(BitRate(250'000'000), "en"),
              ValueFormat::megabitRate(BitRate(250'000'000), "en"));
}

TEST(AdvancedWordingTest, RestrictionsCaptionsAndFooters) {
    // The last argument is the codec used in place of the preferred one, and here it adds the
    // second sentence. The calls below pass none and get a single sentence.
    EXPECT_EQ(AdvancedWording::encoderRestriction(EncoderRestriction::of(EncoderRestriction::Kind::computerLacksHardwareHEVC),
                                                  EncoderPreference::hevc, "Pad", CompressedCodec::h264),
              "This computer can’t encode HEVC in hardware. Using H.264 instead.");
    // A lossless restriction wraps a quality restriction, and the reason inside picks the
    // sentence: a display that can't decode is named, while a failed attempt uses a catalogue
    // entry as it stands.
    EXPECT_EQ(AdvancedWording::encoderRestriction(EncoderRestriction::lossless(QualityRestriction::displayCannotDecode),
                                                  EncoderPreference::lossless, "Pad", std::nullopt),
              "Pad can’t show lossless pictures.");
    EXPECT_EQ(AdvancedWording::encoderRestriction(EncoderRestriction::lossless(QualityRestriction::rawFailedWithDisplay),
                                                  EncoderPreference::lossless, "Pad", std::nullopt),
              settingsText("advanced.encoderLosslessFailed"));
    // The encoder that failed is named after the preference, so the automatic choice puts its
    // common name at the start of the sentence.
    EXPECT_EQ(AdvancedWording::encoderRestriction(EncoderRestriction::of(EncoderRestriction::Kind::failedInSession),
                                                  EncoderPreference::automatic, "Pad", std::nullopt),
              settingsText("common.automatic") + " failed during this session.");

    // An adopted BC7 layer needs no explanation, so there is no caption even though a codec is
    // passed.
    EXPECT_EQ(AdvancedWording::bc7Caption({TileLayerReason::adopted, CompressedCodec::hevc}, "Pad"), std::nullopt);
    // Otherwise the caption gives the reason first and then the codec used instead.
    EXPECT_EQ(AdvancedWording::bc7Caption({TileLayerReason::notOffered, CompressedCodec::h264}, "Pad"),
              "Pad doesn’t offer BC7, so H.264 is used.");
    EXPECT_EQ(AdvancedWording::bc7Caption({TileLayerReason::linkTooSlow, CompressedCodec::hevc}, "Pad"),
              "The connection is too slow for BC7, so HEVC is used.");

    // An availability that isn't known reads the same as full colour at every level.
    EXPECT_EQ(AdvancedWording::colourCaption(std::nullopt, EncoderPreference::automatic, "Pad"),
              AdvancedWording::colourCaption(FullColourAvailability::everyLevel(), EncoderPreference::automatic, "Pad"));
    // The reason decides what is named. A codec chosen by hand names the encoder from the
    // preference, while the next case names the display although the preference is the same.
    EXPECT_EQ(AdvancedWording::colourCaption(FullColourAvailability::unavailable(TileLayerReason::manualCodec),
                                             EncoderPreference::h264, "Pad"),
              "Full colour isn’t available with H.264 chosen as the encoder.");
    EXPECT_EQ(AdvancedWording::colourCaption(FullColourAvailability::unavailable(TileLayerReason::videoNotHEVC),
                                             EncoderPreference::h264, "Pad"),
              "Pad can’t show full colour.");
    // Full colour at the highest level alone still counts as available: the general caption is
    // used and the slow link isn't mentioned.
    EXPECT_EQ(AdvancedWording::colourCaption(FullColourAvailability::highestOnly(TileLayerReason::linkTooSlow),
                                             EncoderPreference::h264, "Pad"),
              settingsText("advanced.colourCaption"));

    // The flag selects the touch variant of the layout's caption. The note on when the change
    // takes effect follows as a second sentence after one space.
    EXPECT_EQ(AdvancedWording::stageLayoutFooter(StageLayout::sideBySide, true),
              settingsText("advanced.stageLayoutSideBySideTouchCaption") + " " +
                  settingsText("advanced.stageLayoutTakesEffect"));
    EXPECT_EQ(AdvancedWording::logLevelName(LogVerbosity::standard), settingsText("common.standard"));
    EXPECT_EQ(AdvancedWording::preferredConnectionName(PreferredLinkClass::network), settingsText("link.network"));
}

TEST(AboutWordingTest, UpdateLineAndActionFollowTheStatus) {
    // The result is dereferenced unchecked, so the test relies on these two strings parsing. The
    // build number 812 appears in the version line but in none of the update lines.
    const auto version = *AppVersion::parse("2.4.1", "812");
    EXPECT_EQ(AboutWording::version(version), "Version 2.4.1 (812)");
    // The two texts are independent, and either can be empty: disabled updates have a line but no
    // action, and a status not yet checked has an action but no line.
    struct Case {
        UpdateStatus status;
        std::optional<std::string> line, action;
    };
    // While a version is being fetched or installed the action follows that stage. The states
    // before and after, failures included, offer the check again; only disabled updates offer
    // nothing.
    const std::vector<Case> cases{
        {UpdateStatus::downloading(version), "Downloading version 2.4.1…", "Update Now"},
        {UpdateStatus::readyToInstall(version), "Version 2.4.1 is ready to install.", "Install and Reopen"},
        {UpdateStatus::installing(version), "Installing version 2.4.1…", "Install and Reopen"},
        {UpdateStatus::disabled(), "Updates are turned off.", std::nullopt},
        {UpdateStatus::notChecked(), std::nullopt, settingsText("common.checkForUpdates")},
        {UpdateStatus::checking(), "Checking for updates…", settingsText("common.checkForUpdates")},
        {UpdateStatus::upToDate(), "Orvane is up to date.", settingsText("common.checkForUpdates")},
        {UpdateStatus::failed(), "Couldn’t check for updates.", settingsText("common.checkForUpdates")},
        // A check that worked and found an update that then failed names the failed step.
        {UpdateStatus::failed(UpdateStatus::Failure::download), "The update couldn’t be downloaded.",
         settingsText("common.checkForUpdates")},
        {UpdateStatus::failed(UpdateStatus::Failure::refused), "The update was refused: it couldn’t be verified.",
         settingsText("common.checkForUpdates")},
        {UpdateStatus::failed(UpdateStatus::Failure::install), "The update couldn’t be installed.",
         settingsText("common.checkForUpdates")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutWording::updateLine(c.status), c.line) << static_cast<int>(c.status.kind());
        EXPECT_EQ(AboutWording::updateActionTitle(c.status), c.action) << static_cast<int>(c.status.kind());
    }
    // This status stands outside the table because only its version number is pinned, not the
    // sentence. The assertion stops the test before an empty result is dereferenced.
    const auto available = AboutWording::updateLine(UpdateStatus::available(version));
    ASSERT_TRUE(available);
    EXPECT_NE(available->find("2.4.1"), std::string::npos);
}

TEST(AboutWordingTest, TheWebAddressReadsAsThePeoplesFormOfTheManifestsAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://orvane.app", "orvane.app"},
        {"https://orvane.app/", "orvane.app"},
        {"HTTPS://orvane.app/help/", "orvane.app/help"},
        {"http://example.org/orvane", "example.org/orvane"},
        {"orvane.app", "orvane.app"},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_EQ(AboutWording::websiteAddress(address), shown) << address;
    }
    EXPECT_EQ(AboutWording::websiteAddress(""), AboutWording::websiteAddress()) << "no address: the catalogue's";
}

// Links with IPv6 off are sorted by what keeps them off, and each group gets its own sentences:
// the plain ones first, then NetworkManager's together, then systemd-networkd's one by one. In the
// longest case eth1 and eth2 are in the second list too, but the file list takes them out, leaving
// eth0 to NetworkManager. The empty path for eth2 gives the general place of .network files
// instead of a file name.
TEST(PermissionsWordingTest, LocalNetworkAndLinkLocalCaptions) {
    // A computer gets the first-run caption when access is allowed. A display has its own captions
    // for access that isn't required or not yet decided, but shares the first-run text once access
    // is denied.
    EXPECT_EQ(PermissionsWording::localNetworkCaption(LocalNetworkAccess::allowed, Role::computer),
              settingsText("onboarding.localNetworkCaption"));
    EXPECT_EQ(PermissionsWording::localNetworkCaption(LocalNetworkAccess::notRequired, Role::display),
              settingsText("permissions.displayLocalNetworkCaption"));
    EXPECT_EQ(PermissionsWording::localNetworkCaption(LocalNetworkAccess::undetermined, Role::display),
              settingsText("permissions.displayNotConfirmedCaption"));
    EXPECT_EQ(PermissionsWording::localNetworkCaption(LocalNetworkAccess::denied, Role::display),
              settingsText("onboarding.localNetworkDenied"));

    const auto style = SettingsAppStyle::systemSettings;
    // The first flag says whether the Repair button is offered, the second whether a repair was
    // already tried. Without the button the administrator caption wins, even after a try.
    const auto broken = LinkLocalVerdict::missing({"eth0"}, LinkLocalCause::cgaBroken());
    // A good verdict gives the plain caption whatever the flags say; both are set here to show it.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(LinkLocalVerdict::ok(), true, true, style),
              settingsText("permissions.linkLocalCaption"));
    EXPECT_EQ(PermissionsWording::linkLocalCaption(broken, false, true, style),
              settingsText("permissions.linkLocalAdministratorCaption"));
    EXPECT_EQ(PermissionsWording::linkLocalCaption(broken, true, true, style),
              settingsText("permissions.linkLocalRepairDidNotHelp"));
    EXPECT_EQ(PermissionsWording::linkLocalCaption(broken, true, false, style),
              settingsText("permissions.linkLocalRepairCaption"));
    // An unknown cause gives the advice to restart, even where Repair could be offered.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(LinkLocalVerdict::missing({"eth0"}, LinkLocalCause::unknown()), true,
                                                   false, style),
              settingsText("permissions.linkLocalRestartCaption"));
    // The names come from the cause, not from the verdict's own list, so Wired and Dock appear and
    // eth0 doesn't. Two names also turn “it” into “them”.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing({"eth0"}, LinkLocalCause::ipv6Off({"Wired", "Dock"})), false, false,
                  SettingsAppStyle::systemPreferences),
              "IPv6 is turned off for Wired and Dock. Turn it on for them in the network settings.");
    // Beside the Repair button the caption names the button; without it, the network settings.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing({"eth0"}, LinkLocalCause::ipv6Off({"Wired", "Dock"})), true, false, style),
              "IPv6 is turned off for Wired and Dock. Click Repair\u2026 to turn it back on for them.");
    // The second list holds the links NetworkManager keeps off, and they are taken out of the
    // first: eth0 and usb0 less eth0 leaves usb0 for the opening sentence.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing({"eth0", "usb0"}, LinkLocalCause::ipv6Off({"eth0", "usb0"}, {"eth0"})), false,
                  true, style),
              "IPv6 is turned off for usb0. Turn it on in the network settings. NetworkManager keeps IPv6 turned off "
              "for eth0. Turn it on for that connection in the network settings.");
    // NetworkManager's links are turned on in its settings; the others may also be repaired here.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing({"eth0"}, LinkLocalCause::ipv6Off({"eth0"}, {"eth0"})), true, false, style),
              "NetworkManager keeps IPv6 turned off for eth0. Turn it on for that connection in the network settings.");
    // Number is chosen per group: usb0 alone keeps “it”, while NetworkManager's two links give
    // “those connections”.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing({"eth0", "eth1", "usb0"},
                                            LinkLocalCause::ipv6Off({"eth0", "eth1", "usb0"}, {"eth0", "eth1"})),
                  true, false, style),
              "IPv6 is turned off for usb0. Click Repair\u2026 to turn it back on. NetworkManager keeps IPv6 turned off "
              "for eth0 and eth1. Turn it on for those connections in the network settings.");
    // systemd-networkd's links are turned on in the file it keeps each by.
    EXPECT_EQ(PermissionsWording::linkLocalCaption(
                  LinkLocalVerdict::missing(
                      {"eth0", "eth1", "eth2", "usb0"},
                      LinkLocalCause::ipv6Off({"eth0", "eth1", "eth2", "usb0"}, {"eth0", "eth1", "eth2"},
                                              {{"eth1", "/etc/systemd/network/20-eth1.network"}, {"eth2", ""}})),
                  true, false, style),
              "IPv6 is turned off for usb0. Click Repair\u2026 to turn it back on. NetworkManager keeps IPv6 turned off "
              "for eth0. Turn it on for that connection in the network settings. systemd-networkd keeps IPv6 turned "
              "off for eth1. Turn it on with LinkLocalAddressing= in /etc/systemd/network/20-eth1.network, then run "
              "“networkctl reload”. systemd-networkd keeps IPv6 turned off for eth2. Turn it on with "
              "LinkLocalAddressing= in its .network file under /etc/systemd/network, then run “networkctl reload”.");
    EXPECT_EQ(PermissionsWording::linkLocalRepairPrompt({"usb0", "veth0"}).text,
              "Orvane needs an administrator to turn IPv6 and its address generation back on for usb0 and veth0.");
    EXPECT_EQ(PermissionsWording::ipv6Off({}, style), "IPv6 is turned off for . Turn it on in the network settings.");
    EXPECT_EQ(PermissionsWording::ipv6Off({"Wired"}, style), "IPv6 is turned off for Wired. Turn it on in the network settings.");
}

TEST(ScaleWordingTest, SameAsDefaultOnlyForAnotherOptionOfTheDefaultSize) {
    const PointSize size{1600, 1000};
    const auto looksLike = ScaleWording::looksLike(size);
    // The size part is built with the formatter, so its digits and separator may change without
    // touching this test.
    EXPECT_EQ(looksLike, "Looks like " + ValueFormat::size(size));
    // The default option shows its size and isn't described as being the same as itself.
    EXPECT_EQ(ScaleWording::caption({ScaleOption::default_, size}, size), looksLike);
    // Both conditions hold here: another option, and exactly the default's size.
    EXPECT_EQ(ScaleWording::caption({ScaleOption::moreSpace, size}, size), settingsText("scale.sameAsDefault"));
    // With no default size known there is nothing to compare with, so the size is shown.
    EXPECT_EQ(ScaleWording::caption({ScaleOption::moreSpace, size}, std::nullopt), looksLike);
    // The sizes must match exactly. One point of height, 1000 against 1001, is enough to show the
    // size.
    EXPECT_EQ(ScaleWording::caption({ScaleOption::largerText, size}, PointSize{1600, 1001}), looksLike);
    EXPECT_EQ(DisplayFilesWording::approvalTitle("Studio"), "Share this computer’s files with Studio?");
    EXPECT_EQ(DisplayFilesWording::approvalMessage(true), settingsText("displayFiles.approvalMessageWithDisks"));
}

/// Sets an environment variable for one test and puts it back after.
class EnvironmentValue {
public:
    // A null value removes the variable, which lets a test cover the unset case. The old value is
    // copied before the change, because the pointer from getenv may not stay valid once the
    // environment is modified.
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) {
            was_ = was;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that was set to an empty string comes back empty, not removed, since was_ holds a
    // value in that case.
    ~EnvironmentValue() { was_ ? setenv(name_, was_->c_str(), 1) : unsetenv(name_); }
    // A copy would restore the variable a second time, perhaps after another guard had changed it.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the uses below pass string
    // literals.
    const char* name_;
    // Empty when the variable wasn't set before.
    std::optional<std::string> was_;
};

TEST(SettingsWordingTest, TheInstalledPlaceNamedIsTheOneTheCopyGoesTo) {
    // HOME stays fixed for the whole test, so that a place inside it can be shortened:
    // /home/alice/Data/orvane is shown as ~/Data/orvane, while /srv/alice/orvane lies outside and
    // is shown whole.
    const EnvironmentValue home("HOME", "/home/alice");
    struct Case {
        const char* data;
        const char* place;
    };
    const Case cases[] = {
        {nullptr, "~/.local/share/orvane"},
        {"relative/data", "~/.local/share/orvane"},  // not absolute: ignored, as the copy ignores it
        {"/home/alice/Data", "~/Data/orvane"},
        {"/srv/alice", "/srv/alice/orvane"},
    };
    for (const auto& c : cases) {
        // Built anew for each case and undone at the end of the loop body, so one case's value
        // never reaches the next.
        const EnvironmentValue data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(CommonWording::installedPlace(), c.place) << (c.data ? c.data : "unset");
        // Both sentences must name the very place checked above, so the offer and the hint can't
        // come to differ from it.
        EXPECT_EQ(SettingsWording::loginItemNeedsInstalledPlace(),
                  std::string("Install Orvane for this user (in ") + c.place + ") to open it at login.");
        EXPECT_EQ(SettingsWording::moveOfferMessage(),
                  std::string("Orvane works best installed for this user, in ") + c.place + ".");
    }
}

} // namespace
} // namespace ov::settings_wording_test
