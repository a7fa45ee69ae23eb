/*
 * Pins the settings catalogue: each listed setting's key, value type, default, scope, owner,
 * change timing and section, and the order of the list. The table of rows is matched by index with
 * SettingsCatalog::all(), and the later tests check the slices, filters and look-ups made from
 * that list. remoteDevice is defined beside the list but must not appear in it. The remaining
 * tests follow a definition in use: resolving a stored value, building the address it is stored
 * under, and telling whether it is available at the running quality levels.
 */
#include "core/settings/SettingsCatalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

namespace ov::settings_catalog_test {
namespace {

// Pairs what the catalogue says about one setting with the literals written in the table.
struct CatalogRow {
    SettingDescriptor actual;
    SettingDescriptor expected;
    // Defaults are held as JSON so that settings of different value types fit in one array; this
    // also pins the stored form of each default.
    nlohmann::json actualDefault;
    nlohmann::json expectedDefault;
};

// One row per setting, in catalogue order: the member, its value type, key, scope, owner, change
// timing, section and the stored form of its default.
#define ROW(member, Type, keyText, scopeCase, ownerCase, timingCase, sectionCase, defaultJson)     \
    [] {                                                                                           \
        static_assert(                                                                             \
            std::is_same_v<std::decay_t<decltype(SettingsCatalog::member().defaultValue)>, Type>); \
        const auto& definition = SettingsCatalog::member();                                        \
        return CatalogRow{                                                                         \
            definition.descriptor(),                                                               \
            SettingDescriptor{SettingKey(keyText), SettingScope::scopeCase,                        \
                              SettingOwner::ownerCase, SettingChangeTiming::timingCase,            \
                              SettingsSection::sectionCase},                                       \
            nlohmann::json(definition.defaultValue),                                               \
            nlohmann::json::parse(defaultJson),                                                    \
        };                                                                                         \
    }()

// Stored keys and default forms are what saved data is read by, so a changed literal in this table
// means a changed stored format and not just a changed test.
TEST(SettingsCatalog, EverySettingWithItsKeyTypeDefaultScopeOwnerTimingAndSection) {
    // The order must be that of SettingsCatalog::all(), because the loop below pairs the two by
    // index; a new setting needs its row in the same place. Each ROW is a lambda called on the
    // spot, which lets it hold a static_assert: a wrong value type stops compilation, while the
    // other columns fail when the test runs. The modifier defaults are written as their stored
    // integers, such as 11.
    const CatalogRow rows[] = {
        ROW(opensAtLogin, bool, "general.opensAtLogin", global, both, live, general, R"(true)"),
        ROW(showsMenuBarItem, bool, "general.showsMenuBarItem", global, computer, live, general,
            R"(true)"),
        ROW(returnsWindows, bool, "general.returnsWindows", global, computer, live, general,
            R"(true)"),
        ROW(fullScreenWindows, FullScreenWindowRecords, "windows.fullScreenRecords", global,
            computer, live, general, R"({"schemaVersion":1,"records":[]})"),
        ROW(returningWindows, WindowReturnRecords, "windows.returnRecords", global, computer, live,
            general, R"({"schemaVersion":1,"records":[]})"),
        ROW(movesWindowsWithKeys, bool, "shortcuts.movesWindowsWithKeys", global, computer, live,
            shortcuts, R"(true)"),
        ROW(moveWindowModifiers, ShortcutModifiers, "shortcuts.moveWindowModifiers", global,
            computer, live, shortcuts, R"(11)"),
        ROW(snapsWindowsWithKeys, bool, "shortcuts.snapsWindowsWithKeys", global, computer, live,
            shortcuts, R"(true)"),
        ROW(snapWindowModifiers, ShortcutModifiers, "shortcuts.snapWindowModifiers", global,
            computer, live, shortcuts, R"(13)"),
        ROW(showsPictureInPictureWithKeys, bool, "shortcuts.showsPictureInPictureWithKeys", global,
            computer, live, shortcuts, R"(true)"),
        ROW(pictureInPictureModifiers, ShortcutModifiers, "shortcuts.pictureInPictureModifiers",
            global, computer, live, shortcuts, R"(11)"),
        ROW(controlsDisplayWithKeys, bool, "shortcuts.controlsDisplayWithKeys", global, computer,
            live, shortcuts, R"(true)"),
        ROW(controlDisplayModifiers, ShortcutModifiers, "shortcuts.controlDisplayModifiers", global,
            computer, live, shortcuts, R"(11)"),
        ROW(switchesWindowsWithKeys, bool, "shortcuts.switchesWindowsWithKeys", global, computer,
            live, shortcuts, R"(true)"),
        ROW(switchWindowsModifiers, SwitcherModifiers, "shortcuts.switchWindowsModifiers", global,
            computer, live, shortcuts, R"(2)"),
        ROW(brightnessKeysControlDisplay, bool, "shortcuts.brightnessKeysControlDisplay", global,
            computer, live, shortcuts, R"(true)"),
        ROW(sleepsAndWakesDisplays, bool, "power.sleepsAndWakesDisplays", global, computer, live,
            power, R"(true)"),
        ROW(keepsRunningWithLidClosed, bool, "power.keepsRunningWithLidClosed", global, computer,
            live, power, R"(true)"),
        ROW(wakesForDisplays, bool, "power.wakesForDisplays", global, computer, live, power,
            R"(true)"),
        ROW(keepsScreensAwake, bool, "power.keepsScreensAwake", global, computer, live, power,
            R"(false)"),
        ROW(scaleOption, ScaleOption, "display.scaleOption", perDisplay, computer, live, display,
            R"("default")"),
        ROW(screenUse, ScreenUse, "display.screenUse", perDisplay, computer, live, display,
            R"("extended")"),
        ROW(mirrorScreen, MirrorMember, "display.mirrorScreen", perDisplay, computer, live, display,
            R"({"automatic":{}})"),
        ROW(mirrorMaster, MirrorMember, "display.mirrorMaster", perDisplay, computer, live, display,
            R"({"automatic":{}})"),
        ROW(playsSound, bool, "display.playsSound", perDisplay, computer, live, display,
            R"(false)"),
        ROW(usesMicrophone, bool, "display.usesMicrophone", perDisplay, computer, live, display,
            R"(false)"),
        ROW(usesCamera, bool, "display.usesCamera", perDisplay, computer, live, display,
            R"(false)"),
        ROW(displayKeyboardMouse, bool, "displays.keyboardMouse", perDisplay, computer, live,
            general, R"(true)"),
        ROW(prefersThunderbolt, bool, "connection.prefersThunderbolt", perDisplay, computer, live,
            connection, R"(true)"),
        ROW(allowsNetworkMode, bool, "connection.allowsNetworkMode", perDisplay, computer, live,
            connection, R"(true)"),
        ROW(pausesUniversalControl, bool, "connection.pausesUniversalControl", global, computer,
            live, connection, R"(true)"),
        ROW(quality, QualityChoice, "connection.quality", perDisplayAndLink, computer, live,
            connection, R"("recommended")"),
        ROW(encoder, EncoderPreference, "advanced.encoder", perDisplay, computer, live, advanced,
            R"("automatic")"),
        ROW(colour, ColourMode, "advanced.colour", perDisplay, computer, live, advanced,
            R"("standard")"),
        ROW(frameRateCap, FrameRateCap, "advanced.frameRateCap", perDisplay, computer, live,
            advanced, R"(60)"),
        ROW(bitRateLimit, BitRateLimit, "advanced.bitRateLimit", perDisplay, computer, live,
            advanced, R"({"kind":"automatic"})"),
        ROW(lowLatencyMode, bool, "advanced.lowLatencyMode", perDisplay, computer, live, advanced,
            R"(true)"),
        ROW(preferredLink, PreferredLinkClass, "advanced.preferredLink", perDisplay, computer, live,
            advanced, R"("automatic")"),
        ROW(listeningPort, ListeningPortChoice, "advanced.listeningPort", global, display,
            nextSession, advanced, R"({"kind":"automatic"})"),
        ROW(keepsDisplayWhenDisconnected, bool, "advanced.keepsDisplayWhenDisconnected", perDisplay,
            computer, live, advanced, R"(false)"),
        ROW(keepsMotionSmooth, bool, "advanced.keepsMotionSmooth", perDisplay, computer, live,
            advanced, R"(false)"),
        ROW(remembersArrangement, bool, "advanced.remembersArrangement", perDisplay, computer, live,
            advanced, R"(true)"),
        ROW(showsStatisticsOverlay, bool, "advanced.showsStatisticsOverlay", global, both, live,
            advanced, R"(false)"),
        ROW(stageLayout, StageLayout, "advanced.stageLayout", global, display, live, advanced,
            R"("separate")"),
        ROW(showsMenuStatistics, bool, "advanced.showsMenuStatistics", global, computer, live,
            advanced, R"(true)"),
        ROW(logVerbosity, LogVerbosity, "advanced.logVerbosity", global, both, live, advanced,
            R"("standard")"),
        ROW(encryptsConnections, bool, "advanced.encryptsConnections", global, both, live, advanced,
            R"(false)"),
        ROW(showsDisplayFiles, bool, "files.showsDisplayFiles", global, computer, live, general,
            R"(false)"),
        ROW(sharesFilesWithComputers, bool, "files.sharesWithComputers", global, display, live,
            general, R"(false)"),
        ROW(sharesExternalDisks, bool, "files.sharesExternalDisks", global, display, live, general,
            R"(false)"),
        ROW(remoteAccess, bool, "remote.enabled", global, computer, live, remote, R"(false)"),
        ROW(remoteKeepsAwake, bool, "remote.keepsAwake", global, computer, live, remote, R"(true)"),
        ROW(remoteLocksAtEnd, bool, "remote.locksAtEnd", global, computer, live, remote, R"(true)"),
        ROW(remotePrivateMode, bool, "remote.privateMode", global, computer, live, remote,
            R"(true)"),
        ROW(remoteOwnScreen, bool, "remote.ownScreen", global, computer, live, remote, R"(true)"),
        ROW(screenshotsEnabled, bool, "screenshots.enabled", global, computer, live, shortcuts,
            R"(true)"),
        ROW(captureAreaKeys, std::string, "screenshots.captureAreaKeys", global, computer, live,
            shortcuts, R"("control_option_command:S")"),
        ROW(captureScreenKeys, std::string, "screenshots.captureScreenKeys", global, computer, live,
            shortcuts, R"("")"),
        ROW(captureTextKeys, std::string, "screenshots.captureTextKeys", global, computer, live,
            shortcuts, R"("")"),
        ROW(recordScreenKeys, std::string, "screenshots.recordKeys", global, computer, live,
            shortcuts, R"("control_option_command:R")"),
        ROW(repeatAreaKeys, std::string, "screenshots.repeatAreaKeys", global, computer, live,
            shortcuts, R"("")"),
        ROW(screenshotFolder, std::string, "screenshots.saveFolder", global, computer, live,
            shortcuts, R"("")"),
        ROW(afterCapture, AfterCapture, "screenshots.afterCapture", global, computer, live,
            shortcuts, R"("openEditor")"),
        ROW(capturesWindowShadow, bool, "screenshots.windowShadow", global, computer, live,
            shortcuts, R"(true)"),
        ROW(recordingShowsPointer, bool, "screenshots.showsPointer", global, computer, live,
            shortcuts, R"(true)"),
        ROW(showsCaptureLoupe, bool, "screenshots.showsLoupe", global, computer, live, shortcuts,
            R"(false)"),
        ROW(recordsMicrophone, bool, "screenshots.recordsMicrophone", global, computer, live,
            shortcuts, R"(false)"),
        ROW(recordsComputerSound, bool, "screenshots.recordsComputerSound", global, computer, live,
            shortcuts, R"(false)"),
        ROW(recordingFormat, ScreenRecordingFormat, "screenshots.recordingFormat", global, computer,
            live, shortcuts, R"("video")"),
        ROW(recordingMicrophone, std::string, "screenshots.recordingMicrophone", global, computer,
            live, shortcuts, R"("")"),
        ROW(markColour, std::string, "screenshots.markColour", global, computer, live, shortcuts,
            R"("red")"),
        ROW(markSize, std::string, "screenshots.markSize", global, computer, live, shortcuts,
            R"("medium")"),
        ROW(shapeTool, std::string, "screenshots.shapeTool", global, computer, live, shortcuts,
            R"("rectangle")"),
        ROW(textLook, std::string, "screenshots.textLook", global, computer, live, shortcuts,
            R"("plain")"),
        ROW(timerSeconds, std::int64_t, "screenshots.timerSeconds", global, computer, live,
            shortcuts, R"(5)"),
        ROW(workspaces, SavedWorkspaces, "workspaces.saved", global, computer, live, shortcuts,
            R"({"schemaVersion":1,"workspaces":[]})"),
        ROW(opensWorkspacesWithKeys, bool, "shortcuts.workspaces.isOn", global, computer, live,
            shortcuts, R"(true)"),
        ROW(workspaceModifiers, ShortcutModifiers, "shortcuts.workspaces.modifiers", global,
            computer, live, shortcuts, R"(11)"),
    };
    const auto all = SettingsCatalog::all();
    // Must stop the test on a mismatch, since the loop runs to all.size() and would otherwise read
    // past the end of rows.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& row = rows[index];
        // The definition reached through its own member must match the row.
        EXPECT_EQ(row.actual, row.expected)
            << "setting " << index + 1 << ": " << row.expected.key.rawValue();
        // The entry at the same position in the list must match too, which catches a setting
        // listed out of order or listed in place of another.
        EXPECT_EQ(all[index], row.expected)
            << "setting " << index + 1 << ": " << row.expected.key.rawValue();
        // Compared as JSON, so "60" as text would not pass for the number 60.
        EXPECT_EQ(row.actualDefault, row.expectedDefault) << row.expected.key.rawValue();
    }
}

TEST(SettingsCatalog, KeysAreUniqueAndListsAreSlicesOfAll) {
    // Inserting a key already in the set reports false, so the message names the repeated key. Two
    // settings with one key would share one stored value.
    std::set<SettingKey> keys;
    for (const auto& descriptor : SettingsCatalog::all()) {
        EXPECT_TRUE(keys.insert(descriptor.key).second) << descriptor.key.rawValue();
    }
    const auto all = SettingsCatalog::all();
    const auto screenshots = SettingsCatalog::screenshotDescriptors();
    const auto workspaces = SettingsCatalog::workspaceDescriptors();
    // The sizes are asserted first because std::equal below takes only a start in the full list
    // and relies on enough entries following it.
    ASSERT_EQ(screenshots.size(), 20u);
    ASSERT_EQ(workspaces.size(), 3u);
    // Counted from zero, entry 55 is screenshotsEnabled, as 55 settings come before it. A setting
    // added earlier in the catalogue moves this offset and the next one.
    EXPECT_TRUE(std::equal(screenshots.begin(), screenshots.end(), all.begin() + 55));
    // The workspace settings follow directly: 55 plus 20 screenshot settings is 75, and three more
    // end the list at 78.
    EXPECT_TRUE(std::equal(workspaces.begin(), workspaces.end(), all.begin() + 75));
    // Only the screenshot settings share one key prefix; the workspace keys begin with either
    // "workspaces." or "shortcuts.".
    for (const auto& descriptor : screenshots) {
        EXPECT_TRUE(descriptor.key.rawValue().starts_with("screenshots."))
            << descriptor.key.rawValue();
    }
}

TEST(SettingsCatalog, OwnerFilter) {
    // Collected into a vector and not a set, so the comparison below also checks that the filter
    // keeps catalogue order.
    std::vector<std::string> displayKeys;
    for (const auto& descriptor : SettingsCatalog::descriptors(Role::display)) {
        displayKeys.push_back(descriptor.key.rawValue());
    }
    // Four of these belong to the display alone and four to both roles: opensAtLogin,
    // showsStatisticsOverlay, logVerbosity and encryptsConnections.
    EXPECT_EQ(displayKeys,
              (std::vector<std::string>{"general.opensAtLogin", "advanced.listeningPort",
                                        "advanced.showsStatisticsOverlay", "advanced.stageLayout",
                                        "advanced.logVerbosity", "advanced.encryptsConnections",
                                        "files.sharesWithComputers", "files.sharesExternalDisks"}));
    const auto computer = SettingsCatalog::descriptors(Role::computer);
    // The 78 listed settings less the four that belong to the display alone. Those owned by both
    // are counted here and in the display's list, so the two lists add up to more than 78.
    EXPECT_EQ(computer.size(), 74u);
    for (const auto& descriptor : computer) {
        EXPECT_NE(descriptor.owner, SettingOwner::display);
    }
    EXPECT_TRUE(includes(SettingOwner::both, Role::computer));
    EXPECT_TRUE(includes(SettingOwner::both, Role::display));
    // A setting with a single owner is left out for the other role, in both directions.
    EXPECT_FALSE(includes(SettingOwner::display, Role::computer));
    EXPECT_FALSE(includes(SettingOwner::computer, Role::display));
}

TEST(SettingsCatalog, DescriptorLookUp) {
    const auto colour = SettingsCatalog::descriptor(SettingKey("advanced.colour"));
    // The look-up gives an empty result for an unknown key, so this must hold before the result is
    // dereferenced below.
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->scope, SettingScope::perDisplay);
    EXPECT_EQ(colour->owner, SettingOwner::computer);
    EXPECT_EQ(colour->changeTiming, SettingChangeTiming::live);
    EXPECT_EQ(colour->section, SettingsSection::advanced);
    // The key belongs to a real definition, but the look-up covers only the listed settings.
    EXPECT_FALSE(SettingsCatalog::descriptor(SettingKey("remote.device")));
    EXPECT_FALSE(SettingsCatalog::descriptor(SettingKey("")));
}

// remoteDevice has a key, a scope and an owner like any setting, yet code that walks the list must
// not meet it; it is reached only through its own member.
TEST(SettingsCatalog, RemoteDeviceStaysOutsideTheList) {
    const auto& remoteDevice = SettingsCatalog::remoteDevice();
    EXPECT_EQ(
        remoteDevice.descriptor(),
        (SettingDescriptor{SettingKey("remote.device"), SettingScope::global, SettingOwner::display,
                           SettingChangeTiming::live, SettingsSection::remote}));
    EXPECT_EQ(remoteDevice.defaultValue, RemoteDeviceSettings::standard());
    // With nothing stored it resolves to its default in the same way as a listed setting.
    EXPECT_EQ(remoteDevice.resolve(std::nullopt), RemoteDeviceSettings::standard());
    for (const auto& descriptor : SettingsCatalog::all()) {
        EXPECT_NE(descriptor.key, remoteDevice.key);
    }
    // Its owner is the display, so this would find it if the filter drew on anything beyond the
    // list.
    for (const auto& descriptor : SettingsCatalog::descriptors(Role::display)) {
        EXPECT_NE(descriptor.key, remoteDevice.key);
    }
}

TEST(SettingDefinition, ResolveFallsBackToTheDefaultForMissingAndInvalidValues) {
    // A value type with a validity rule: resolve() returns the stored value if it is valid and
    // otherwise the default.
    const auto& limit = SettingsCatalog::bitRateLimit();
    EXPECT_EQ(limit.resolve(std::nullopt), BitRateLimit::automatic());
    // 4,000,000 is below the lowest valid limit of 5,000,000. It is replaced by the default,
    // automatic, and not raised to 5,000,000.
    EXPECT_EQ(limit.resolve(BitRateLimit::limitOf(BitRate(4'000'000))), BitRateLimit::automatic());
    EXPECT_EQ(limit.resolve(BitRateLimit::limitOf(BitRate(40'000'000))),
              BitRateLimit::limitOf(BitRate(40'000'000)));

    const auto& move = SettingsCatalog::moveWindowModifiers();
    // Control alone is refused for this setting, and the answer is the complete default 11, not
    // control with something added. The next check shows 6 accepted unchanged.
    EXPECT_EQ(move.resolve(ShortcutModifiers::control), ShortcutModifiers(11));
    EXPECT_EQ(move.resolve(ShortcutModifiers(6)), ShortcutModifiers(6));
    // The switcher has its own type with its own rule: 4 is refused and becomes the default 2,
    // while 9 is kept.
    EXPECT_EQ(SettingsCatalog::switchWindowsModifiers().resolve(SwitcherModifiers(4)),
              SwitcherModifiers(2));
    EXPECT_EQ(SettingsCatalog::switchWindowsModifiers().resolve(SwitcherModifiers(9)),
              SwitcherModifiers(9));

    // Two workspaces claim the same number. The rule applies to the value as a whole, so neither
    // is kept and the result is the empty default.
    SavedWorkspaces twoThrees{
        1,
        {Workspace{WorkspaceNumber::three, "A", {}}, Workspace{WorkspaceNumber::three, "B", {}}}};
    EXPECT_EQ(SettingsCatalog::workspaces().resolve(twoThrees), SavedWorkspaces{});
    // Types without their own rule take any stored value, an integer 0 included.
    EXPECT_EQ(SettingsCatalog::timerSeconds().resolve(std::int64_t{0}), 0);
    // The stored value differs from the default, false, so a resolve() that returned the default
    // would fail here.
    EXPECT_EQ(SettingsCatalog::playsSound().resolve(true), true);
}

// The scope decides which parts an address has: global has the key alone, perDisplay adds the
// display, and perDisplayAndLink adds both display and link kind.
TEST(SettingDefinition, AddressesByScope) {
    const auto display = *InstallationID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    const auto& encoder = SettingsCatalog::encoder();
    EXPECT_EQ(encoder.address(display),
              (SettingAddress{SettingKey("advanced.encoder"), display, std::nullopt}));
    // The address for a per-display setting with no display given: it has the key alone, the same
    // shape as a global address, so only the key tells the two apart.
    EXPECT_EQ(encoder.waitingAddress(),
              (SettingAddress{SettingKey("advanced.encoder"), std::nullopt, std::nullopt}));
    // The same display has a separate quality value for each link kind, so the link must be part
    // of the address.
    EXPECT_EQ(SettingsCatalog::quality().address(display, LinkKind::wifi),
              (SettingAddress{SettingKey("connection.quality"), display, LinkKind::wifi}));
    EXPECT_EQ(SettingsCatalog::opensAtLogin().address(),
              (SettingAddress{SettingKey("general.opensAtLogin"), std::nullopt, std::nullopt}));

    // A descriptor lacks the value type but must lead to the same place as the definition, or code
    // working from the list would miss the stored value.
    EXPECT_EQ(encoder.descriptor().address(display), encoder.address(display));
    // A descriptor builds an address from a display alone only for perDisplay scope. Quality would
    // also need a link, and opensAtLogin belongs to no display, so both give an empty result.
    EXPECT_FALSE(SettingsCatalog::quality().descriptor().address(display));
    EXPECT_FALSE(SettingsCatalog::opensAtLogin().descriptor().address(display));
    // The waiting address and a descriptor's key share the key text.
    EXPECT_EQ(encoder.waitingAddress().key, encoder.descriptor().key);
}

TEST(SettingDescriptor, AvailabilityForUncompressedStreams) {
    using L = QualityLevel;
    // The expected answer carries its reason, so the checks below fail on a wrong reason as well
    // as on a wrong yes or no.
    const auto unavailable =
        SettingAvailability::unavailable(SettingRestriction::compressedLevelsOnly);
    const auto limit = SettingsCatalog::bitRateLimit().descriptor();
    struct Case {
        std::vector<L> levels;
        SettingAvailability expected;
    };
    // The setting is unavailable only when there is at least one stream and each runs at highest.
    // One stream at high is enough to make it available, and so is having no streams, where a
    // plain "all are highest" test would say otherwise.
    const Case cases[] = {
        {{L::highest, L::highest}, unavailable},
        {{L::highest}, unavailable},
        {{L::highest, L::high}, SettingAvailability::available()},
        {{}, SettingAvailability::available()},
    };
    for (const auto& c : cases) {
        // The span is spelled out because availability() takes either a span of levels or one
        // single level, as further down.
        EXPECT_EQ(limit.availability(std::span<const L>(c.levels)), c.expected) << c.levels.size();
    }
    // The same levels that block the bit rate limit leave the encoder setting available, so the
    // outcome depends on the setting as well as on the streams.
    const std::vector<L> highestOnly{L::highest};
    EXPECT_TRUE(SettingsCatalog::encoder()
                    .descriptor()
                    .availability(std::span<const L>(highestOnly))
                    .isAvailable());
    // The single-level form must agree with a list holding just that level.
    EXPECT_EQ(SettingsCatalog::lowLatencyMode().descriptor().availability(L::highest), unavailable);
    EXPECT_TRUE(SettingsCatalog::lowLatencyMode().descriptor().availability(L::high).isAvailable());
    EXPECT_TRUE(SettingsCatalog::colour().descriptor().availability(L::highest).isAvailable());
    // levelRestriction() tells which restriction a setting can run into, whatever is streaming
    // now; it is empty for settings that stay available at highest.
    EXPECT_EQ(SettingsCatalog::frameRateCap().descriptor().levelRestriction(),
              SettingRestriction::compressedLevelsOnly);
    EXPECT_EQ(SettingsCatalog::encoder().descriptor().levelRestriction(), std::nullopt);
}

TEST(SettingsTab, TabsByRole) {
    // The exact tabs in their order; the comparison fails on a moved tab as well as on a missing
    // one.
    EXPECT_EQ(settingsTabs(Role::display),
              (std::vector<SettingsTab>{SettingsTab::general, SettingsTab::permissions,
                                        SettingsTab::advanced, SettingsTab::about}));
    const auto computerTabs = settingsTabs(Role::computer);
    // Asserted first because front() and back() must not be called on an empty vector. For this
    // role only the count and the two ends are pinned, not the order between them.
    ASSERT_EQ(computerTabs.size(), 11u);
    EXPECT_EQ(computerTabs.front(), SettingsTab::general);
    EXPECT_EQ(computerTabs.back(), SettingsTab::about);
    EXPECT_EQ(fromToken<SettingsTab>("toolbox"), SettingsTab::toolbox);
    EXPECT_EQ(fromToken<SettingScope>("perDisplayAndLink"), SettingScope::perDisplayAndLink);
    // Tokens of the catalogue's own enums are case sensitive too, and a mismatch gives an empty
    // result instead of a fallback section.
    EXPECT_FALSE(fromToken<SettingsSection>("Advanced"));
}

} // namespace
} // namespace ov::settings_catalog_test
