/*
 * Checks that ScreenshotSettings built from the catalogue's defaults equals a table written out
 * field by field, and how its stored shortcut texts become shortcuts. shortcuts() collects the
 * modes whose text parses, shortcut() answers for one mode, and storedKeys() picks the field that
 * holds a mode's text. Each test starts from the same helper and changes only the fields it is
 * about.
 */
#include "core/settings/ScreenshotSettings.h"

#include "core/settings/SettingsCatalog.h"

#include <gtest/gtest.h>

namespace ov::screenshot_settings_test {
namespace {

using C = SettingsCatalog;

// The values are passed by position, so their order must follow the order of the fields. Many
// neighbours share a type, so the compiler would accept two of them swapped.
ScreenshotSettings fromCatalogueDefaults() {
    return ScreenshotSettings{
        C::screenshotsEnabled().defaultValue,
        C::captureAreaKeys().defaultValue,
        C::captureScreenKeys().defaultValue,
        C::captureTextKeys().defaultValue,
        C::recordScreenKeys().defaultValue,
        C::repeatAreaKeys().defaultValue,
        C::screenshotFolder().defaultValue,
        C::afterCapture().defaultValue,
        C::capturesWindowShadow().defaultValue,
        C::recordingShowsPointer().defaultValue,
        C::showsCaptureLoupe().defaultValue,
        C::recordsMicrophone().defaultValue,
        C::recordsComputerSound().defaultValue,
        C::recordingFormat().defaultValue,
        C::recordingMicrophone().defaultValue,
        C::markColour().defaultValue,
        C::markSize().defaultValue,
        C::shapeTool().defaultValue,
        C::textLook().defaultValue,
        C::timerSeconds().defaultValue,
    };
}

TEST(ScreenshotSettings, CatalogueDefaultsMatchTheFieldTable) {
    // Assigned by name so that the expected values do not depend on the positions used in the
    // helper above.
    ScreenshotSettings fieldByField;
    fieldByField.isEnabled = true;
    fieldByField.captureAreaKeys = "control_option_command:S";
    fieldByField.captureScreenKeys = "";
    fieldByField.captureTextKeys = "";
    fieldByField.recordScreenKeys = "control_option_command:R";
    fieldByField.repeatAreaKeys = "";
    fieldByField.folder = "";
    fieldByField.afterCapture = AfterCapture::openEditor;
    fieldByField.capturesWindowShadow = true;
    fieldByField.showsPointer = true;
    fieldByField.showsLoupe = false;
    fieldByField.recordsMicrophone = false;
    fieldByField.recordsComputerSound = false;
    fieldByField.recordingFormat = ScreenRecordingFormat::video;
    fieldByField.recordingMicrophone = "";
    fieldByField.markColour = "red";
    fieldByField.markSize = "medium";
    fieldByField.shapeTool = "rectangle";
    fieldByField.textLook = "plain";
    fieldByField.timerSeconds = 5;
    EXPECT_EQ(fromCatalogueDefaults(), fieldByField);
    // Equal settings must also hash equally, or lookups in hashed containers would miss them.
    EXPECT_EQ(std::hash<ScreenshotSettings>{}(fromCatalogueDefaults()),
              std::hash<ScreenshotSettings>{}(fieldByField));
}

TEST(ScreenshotSettings, AbsentAndEmptyMicrophoneDiffer) {
    auto absent = fromCatalogueDefaults();
    // The field is optional: no stored value and a stored empty text are two different states and
    // must not compare equal.
    absent.recordingMicrophone.reset();
    auto empty = absent;
    empty.recordingMicrophone = "";
    EXPECT_NE(absent, empty);
}

TEST(ScreenshotSettings, ShortcutsOfTheModesWhoseTextsParse) {
    auto settings = fromCatalogueDefaults();
    auto found = shortcuts(settings);
    // Of the five modes only area and record have a default text; the empty texts yield no entry.
    // The assertion stops the test here if the count is wrong, before at() could throw on a
    // missing mode.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(CaptureMode::area).stored(), "control_option_command:S");
    EXPECT_EQ(found.at(CaptureMode::record).stored(), "control_option_command:R");

    settings.captureTextKeys = "shift_command:4";
    settings.repeatAreaKeys = "control:s"; // lower-case key: not a shortcut
    // Nothing stands before the colon, which means a key without modifiers, and that is still a
    // shortcut.
    settings.captureScreenKeys = ":F13";
    found = shortcuts(settings);
    // Area and record from the defaults plus text and screen make four; the text of repeatArea
    // does not parse and adds nothing.
    EXPECT_EQ(found.size(), 4u);
    EXPECT_EQ(found.at(CaptureMode::text).modifiers, ShortcutModifiers(12));
    EXPECT_EQ(found.at(CaptureMode::screen).modifiers, ShortcutModifiers());
    EXPECT_FALSE(found.contains(CaptureMode::repeatArea));
    EXPECT_FALSE(shortcut(CaptureMode::repeatArea, settings));

    // storedKeys() returns a pointer to member, so this writes straight into repeatAreaKeys, as
    // the next check confirms. With the key in upper case the text now parses.
    settings.*storedKeys(CaptureMode::repeatArea) = "control:S";
    EXPECT_EQ(settings.repeatAreaKeys, "control:S");
    EXPECT_TRUE(shortcut(CaptureMode::repeatArea, settings));
}

} // namespace
} // namespace ov::screenshot_settings_test
