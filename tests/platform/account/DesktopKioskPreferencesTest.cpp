/*
 * Runs the kiosk preferences against an in-memory settings store that answers read and write
 * commands with text, statuses and errors shaped like those of gsettings. The fixture holds the
 * store, the log, the screen list and a folder with the logo, and the kiosk objects work on these
 * shared pieces. A test runs a coroutine to its end, then looks at the stored values, the
 * attempted writes and the log, often changing the store between two calls to play a desktop that
 * has drifted. The last two tests cover the value syntax and the file URIs on their own, without
 * the store.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/account/DesktopKioskPreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace ov::desktop_kiosk_preferences_test {
namespace {

using testing::runNow;
using Value = DesktopKioskPreferences::Value;
namespace fs = std::filesystem;

/// A desktop's settings store as gsettings shows it: the schemas it has, the values it holds
/// (GNOME's defaults until written), printed as the tool prints them, and keys that refuse a
/// write or ignore it.
class FakeDesktopSettings final : public SystemCommandRunning {
public:
    // Fails in two distinct ways: it throws when the tool cannot start, and returns status 1 with
    // an error text when the tool ran but the schema or key is missing or the write is refused. A
    // command that is neither a read nor a write gets a default output.
    asio::awaitable<SystemCommandOutput> run(SystemCommand command) override {
        if (unreachable) {
            throw SystemCommandError(SystemCommandFailure::couldNotStart);
        }
        SystemCommandOutput output;
        if (const auto* read = std::get_if<SystemCommand::DesktopSettingRead>(&command.value)) {
            if (!has(read->key, output)) {
                co_return output;
            }
            // The screen blanking's delay is an unsigned 32-bit number, which the tool prints typed.
            const auto& value = stored[read->key];
            // A stored 300 is printed as "uint32 300", but a stored '0' in quotes is printed as it
            // is, so a test can put a text where the number belongs.
            const bool typed = read->key == DesktopKey::idleDelay && value.find('\'') == std::string::npos;
            output.standardOutput = (typed ? "uint32 " : "") + value + "\n";
        } else if (const auto* write = std::get_if<SystemCommand::DesktopSettingWrite>(&command.value)) {
            // Recorded before any check, so `writes` holds attempts, including those refused,
            // ignored or aimed at a missing key.
            writes.push_back(write->key);
            if (!has(write->key, output)) {
                co_return output;
            }
            if (refused.contains(write->key)) {
                output.status = 1;
                // The second line is there to be dropped: the log lines expected below carry on
                // straight after the first one.
                output.standardError = "error: the settings could not be saved\nmore\n";
            } else if (!ignored.contains(write->key)) {
                // An ignored key skips this and still ends with the default status, so only
                // reading the value back shows that it was not kept.
                stored[write->key] = write->value;
            }
        }
        co_return output;
    }
    // Answers as run() does and does not call the output handler.
    asio::awaitable<SystemCommandOutput> stream(SystemCommand command, std::function<void(std::string)>) override {
        auto running = run(std::move(command));
        co_return co_await std::move(running);
    }
    void launchDetached(SystemCommand) override {}

    // Tells whether the key can be reached; when it cannot, `output` is already filled with the
    // error to return, so the caller returns it unchanged. The escaped bytes are curly quotation
    // marks in UTF-8.
    bool has(DesktopKey key, SystemCommandOutput& output) const {
        const auto path = DesktopKeyPath::of(key);
        if (!schemas.contains(std::string(path.schema))) {
            output.status = 1;
            output.standardError = "No such schema \xE2\x80\x9C" + std::string(path.schema) + "\xE2\x80\x9D\n";
            return false;
        }
        // The schema is there but lacks this one key, which gives a different error from a missing
        // schema.
        if (key == DesktopKey::backgroundPictureDark && !hasDarkPicture) {
            output.status = 1;
            output.standardError = "No such key \xE2\x80\x9Cpicture-uri-dark\xE2\x80\x9D\n";
            return false;
        }
        return true;
    }
    // Counts attempts, so zero means that the key was not even tried.
    std::size_t writesOf(DesktopKey key) const {
        return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), key));
    }

    // A key answers only when its schema is listed here, whatever `stored` holds:
    // auto-save-session has a value below, but its schema is not in this set.
    std::set<std::string> schemas{"org.gnome.desktop.interface", "org.gnome.desktop.session",
                                  "org.gnome.desktop.screensaver", "org.gnome.desktop.background"};
    bool hasDarkPicture = true;
    // Values are kept in the tool's own notation, so texts carry their single quotes and the tests
    // compare them with the quotes on.
    std::map<DesktopKey, std::string> stored{
        {DesktopKey::colorScheme, "'default'"},
        {DesktopKey::hotCorners, "true"},
        {DesktopKey::autoSaveSession, "false"},
        {DesktopKey::idleDelay, "300"},
        {DesktopKey::screensaverActivation, "true"},
        {DesktopKey::backgroundPicture, "'file:///usr/share/backgrounds/gnome/adwaita-l.jxl'"},
        {DesktopKey::backgroundPictureDark, "'file:///usr/share/backgrounds/gnome/adwaita-d.jxl'"},
        {DesktopKey::backgroundOptions, "'zoom'"},
        {DesktopKey::backgroundColor, "'#3071AE'"},
    };
    // Writes to these keys fail with an error, while writes to the `ignored` ones report success
    // and change nothing.
    std::set<DesktopKey> refused;
    std::set<DesktopKey> ignored;
    bool unreachable = false;
    std::vector<DesktopKey> writes;
};

// `folder` is declared first because the logo's path is built from it, and it is destroyed last,
// after everything that points into it.
class DesktopKioskPreferencesTest : public ::testing::Test {
protected:
    DesktopKioskPreferencesTest() {
        std::ofstream(logo, std::ios::binary) << "picture bytes";
    }
    // The store and the log are dereferenced here, so a test that replaces either must do so
    // before this call. The screen list is handed over as a callback that returns the fixture's
    // current list. No picture stands for a program without a logo.
    DesktopKioskPreferences kiosk(std::optional<fs::path> picture) {
        return DesktopKioskPreferences(*desktop, folder.path() / "support", std::move(picture),
                                       [this] { return screens; }, *log);
    }
    DesktopKioskPreferences kiosk() { return kiosk(logo); }
    fs::path copy() const { return folder.path() / "support" / "Wallpaper.png"; }
    // The value expected in the store: the URI of the copy, in quotes, and not that of the logo it
    // was made from.
    std::string uri() const { return DesktopKioskPreferences::quotedText(DesktopKioskPreferences::fileURI(copy())); }

    ::ov::testing::TemporaryFolder folder;
    fs::path logo = folder.path() / "It's the logo.png";
    std::shared_ptr<FakeDesktopSettings> desktop = std::make_shared<FakeDesktopSettings>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<std::string> screens{"Built-in display", "HDMI-1"};
};

TEST_F(DesktopKioskPreferencesTest, HidingShowsThePictureFirstWritesTheLookAndChecksBothBack) {
    desktop->schemas.erase("org.gnome.SessionManager");
    auto look = kiosk();
    EXPECT_EQ(runNow(look.isMacOSHidden()), false) << "the desktop's own picture";

    runNow(look.hideMacOS());
    ASSERT_FALSE(desktop->writes.empty());
    // Writing the picture first means that a failure there leaves the rest of the look untouched,
    // which the next test relies on.
    EXPECT_EQ(desktop->writes.front(), DesktopKey::backgroundPicture) << "the picture comes first";
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundPicture], uri());
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundPictureDark], uri());
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundOptions], "'centered'");
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundColor], "'#000000'");
    EXPECT_EQ(desktop->stored[DesktopKey::colorScheme], "'prefer-dark'");
    EXPECT_EQ(desktop->stored[DesktopKey::hotCorners], "false");
    EXPECT_EQ(desktop->stored[DesktopKey::idleDelay], "0");
    EXPECT_EQ(desktop->stored[DesktopKey::screensaverActivation], "false");
    EXPECT_TRUE(log->contains("The Display account's wallpaper was set on 2 of 2 screens"));
    EXPECT_TRUE(log->contains(
        "the desktop has no setting org.gnome.SessionManager auto-save-session, so it stays as it is"));
    EXPECT_TRUE(log->contains("GNOME is hidden for this account from the next login"));
    EXPECT_EQ(runNow(look.isMacOSHidden()), true);

    // Shown already: the picture is not written again.
    desktop->writes.clear();
    // The first hiding left the picture and its options as wanted, so this one may rewrite
    // settings but not the picture.
    runNow(look.hideMacOS());
    EXPECT_EQ(desktop->writesOf(DesktopKey::backgroundPicture), 0u);
    EXPECT_TRUE(log->contains("The Display account's wallpaper was skipped: all 2 screens show it already"));

    // The picture right but scaled to fit is not shown as it should be: it is set again.
    desktop->stored[DesktopKey::backgroundOptions] = "'zoom'";
    desktop->writes.clear();
    runNow(look.showWallpaper());
    // One write serves both screens, since the desktop has a single picture setting for all of
    // them.
    EXPECT_EQ(desktop->writesOf(DesktopKey::backgroundPicture), 1u);
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundOptions], "'centered'");
}

TEST_F(DesktopKioskPreferencesTest, APictureThatCannotBeShownStopsTheHidingBeforeAnySetting) {
    struct Case {
        const char* what;
        std::function<void(FakeDesktopSettings&)> prepare;
        bool hasLogo;
        const char* line;
    };
    // The reason is repeated for each screen although the setting is shared. Refusing only the
    // options already counts as a picture not set, and a missing logo fails earlier, before any
    // screen is considered.
    const std::vector<Case> cases{
        {"a refused picture", [](FakeDesktopSettings& d) { d.refused = {DesktopKey::backgroundOptions}; }, true,
         "The Display account's wallpaper was not set on 2 of 2 screens: Built-in display: error: the settings could "
         "not be saved; HDMI-1: error: the settings could not be saved"},
        {"no picture schema", [](FakeDesktopSettings& d) { d.schemas.erase("org.gnome.desktop.background"); }, true,
         "not set on 2 of 2 screens: Built-in display: the desktop has no setting org.gnome.desktop.background "
         "picture-uri; HDMI-1: the desktop has no setting"},
        {"no settings tool", [](FakeDesktopSettings& d) { d.unreachable = true; }, true,
         "not set on 2 of 2 screens: Built-in display: gsettings could not run (couldNotStart)"},
        {"no logo", [](FakeDesktopSettings&) {}, false,
         "The Display account's wallpaper was not set: its image could not be written: this copy of the program has "
         "no logo to show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store and log for each case, made before kiosk() picks them up, so that neither
        // writes nor log lines carry over from the case before.
        desktop = std::make_shared<FakeDesktopSettings>();
        c.prepare(*desktop);
        log = std::make_shared<RecordingLogSink>();
        auto look = c.hasLogo ? kiosk() : kiosk(std::nullopt);
        EXPECT_THROW(runNow(look.hideMacOS()), KioskPreferenceError);
        EXPECT_TRUE(log->contains(c.line));
        for (const auto& setting : DesktopKioskPreferences::settings()) {
            // Attempts are counted, so even a setting that was tried and refused would fail here.
            EXPECT_EQ(desktop->writesOf(setting.key), 0u) << "a setting was written: " << static_cast<int>(setting.key);
        }
    }
}

TEST_F(DesktopKioskPreferencesTest, UnsavedSchemasAreNamedOnceEveryOneIsWrittenAndALookNotKeptIsAFailure) {
    // Three keys but two schemas: the colour scheme and the hot corners share
    // org.gnome.desktop.interface, which is therefore named once.
    desktop->refused = {DesktopKey::colorScheme, DesktopKey::hotCorners, DesktopKey::idleDelay};
    auto look = kiosk();
    EXPECT_THROW(runNow(look.hideMacOS()), KioskPreferenceError);
    EXPECT_TRUE(log->contains("GNOME did not save the Display account's preferences of org.gnome.desktop.interface, "
                              "org.gnome.desktop.session"));
    EXPECT_EQ(desktop->stored[DesktopKey::screensaverActivation], "false") << "written after the failures too";
    // A failed save is reported as such and ends the hiding before the values are read back.
    EXPECT_FALSE(log->contains("did not read back"));

    // Every write accepted, but one value not kept.
    desktop->refused.clear();
    // The write succeeds but the store keeps "true" from the start, so the mismatch with the
    // wanted "false" turns up only on reading back.
    desktop->ignored = {DesktopKey::hotCorners};
    EXPECT_THROW(runNow(look.hideMacOS()), KioskPreferenceError);
    EXPECT_TRUE(log->contains("The Display account's preferences did not read back as written"));
    // A value that was read and differs gives a definite false, not an empty answer.
    EXPECT_EQ(runNow(look.isMacOSHidden()), false);

    // A value of another kind than the setting's is not the setting.
    desktop->ignored.clear();
    runNow(look.hideMacOS());
    // Printed without the uint32 prefix and in quotes, this reads as the text "0", which is not
    // equal to the number 0.
    desktop->stored[DesktopKey::idleDelay] = "'0'";
    EXPECT_EQ(runNow(look.isMacOSHidden()), false);
}

// The check has three answers: true when the look and the picture match, false when something
// readable differs, and none when the picture cannot be determined.
TEST_F(DesktopKioskPreferencesTest, TheCheckComparesThePictureEachScreenShows) {
    auto look = kiosk();
    runNow(look.hideMacOS());
    ASSERT_EQ(runNow(look.isMacOSHidden()), true);

    // In the dark style the screens show the dark style's picture.
    desktop->stored[DesktopKey::backgroundPictureDark] = "'file:///usr/share/backgrounds/other.png'";
    EXPECT_EQ(runNow(look.isMacOSHidden()), false);
    desktop->stored[DesktopKey::backgroundPictureDark] = uri();
    desktop->stored[DesktopKey::backgroundOptions] = "'none'";
    EXPECT_EQ(runNow(look.isMacOSHidden()), std::nullopt) << "no picture at all: it cannot tell";
    desktop->stored[DesktopKey::backgroundOptions] = "'centered'";
    // An empty text names no picture, so it counts as undetermined and not as a different one.
    desktop->stored[DesktopKey::backgroundPictureDark] = "''";
    EXPECT_EQ(runNow(look.isMacOSHidden()), std::nullopt);

    // A desktop older than the dark style's own picture has only the one, which is then compared.
    desktop->hasDarkPicture = false;
    // The empty dark value is still stored but can no longer be read, so the light style's
    // picture, which still matches, is used.
    EXPECT_EQ(runNow(look.isMacOSHidden()), true);
    // Not a file URI, yet clearly some other picture, so the answer is false and not none.
    desktop->stored[DesktopKey::backgroundPicture] = "'https://example.org/picture.png'";
    EXPECT_EQ(runNow(look.isMacOSHidden()), false);

    desktop->unreachable = true;
    EXPECT_EQ(runNow(look.isMacOSHidden()), std::nullopt);
}

TEST_F(DesktopKioskPreferencesTest, WithoutScreensThePictureIsSkippedAndTheCheckCannotTell) {
    screens.clear();
    auto look = kiosk();
    runNow(look.showWallpaper());
    // With no screens, "all of them show it" holds trivially, so nothing is written and
    // showWallpaper() does not fail.
    EXPECT_TRUE(log->contains("The Display account's wallpaper was skipped: all 0 screens show it already"));
    EXPECT_EQ(desktop->writesOf(DesktopKey::backgroundPicture), 0u);
    EXPECT_EQ(runNow(look.isMacOSHidden()), std::nullopt);
    // Only a check that answers true lets the hiding succeed; here it cannot tell, which is
    // treated as a failure after the settings have been written.
    EXPECT_THROW(runNow(look.hideMacOS()), KioskPreferenceError);
    EXPECT_EQ(desktop->stored[DesktopKey::colorScheme], "'prefer-dark'") << "the settings were saved before the check";
    EXPECT_TRUE(log->contains("The Display account's preferences did not read back as written"));
}

TEST_F(DesktopKioskPreferencesTest, ThePicturesCopyIsWrittenOnlyWhenItDiffers) {
    auto look = kiosk();
    runNow(look.showWallpaper());
    ASSERT_TRUE(fs::exists(copy()));
    // An unchanged modification time is the evidence that the second call left the copy alone.
    const auto written = fs::last_write_time(copy());
    runNow(look.showWallpaper());
    EXPECT_EQ(fs::last_write_time(copy()), written) << "the same picture is not written again";
    // The logo keeps its path and changes only its content, so the copy must be renewed on what
    // the file holds and not on its name.
    std::ofstream(logo, std::ios::binary) << "another picture";
    runNow(look.showWallpaper());
    std::ifstream in(copy(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another picture");

    // A folder that cannot be made.
    std::ofstream(folder.path() / "blocked") << "a file";
    DesktopKioskPreferences blocked(*desktop, folder.path() / "blocked" / "support", logo, [this] { return screens; },
                                    *log);
    EXPECT_THROW(runNow(blocked.showWallpaper()), KioskPreferenceError);
    EXPECT_TRUE(log->contains("its image could not be written: " + (folder.path() / "blocked" / "support").string() +
                              " cannot be made: "));
}

TEST(DesktopKioskValues, ValuesAreReadAsTheSettingsToolPrintsThem) {
    const std::vector<std::pair<std::string, std::optional<Value>>> cases{
        {"true", Value::flag(true)},
        {"false", Value::flag(false)},
        {"0", Value::number(0)},
        {"uint32 300", Value::number(300)},
        {"-5", Value::number(-5)},
        {"'prefer-dark'", Value::text("prefer-dark")},
        {"\"it's\"", Value::text("it's")},
        {"'a\\'b\\\\c'", Value::text("a'b\\c")},
        {"'\\u00e9\\n'", Value::text("\xC3\xA9\n")},
        {"''", Value::text("")},
        {"'open", std::nullopt},
        {"'two' 'texts'", std::nullopt},
        {"'\\q'", std::nullopt},
        {"'\\ud800'", std::nullopt},
        {"uint32 'x'", std::nullopt},
        {"12abc", std::nullopt},
        {"@ms nothing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [printed, value] : cases) {
        EXPECT_EQ(Value::printed(printed), value) << printed;
    }
    // Quotes and backslashes are escaped on writing, so the text a'b\c becomes 'a\'b\\c' and reads
    // back as the same text.
    EXPECT_EQ(Value::text("a'b\\c").written(), "'a\\'b\\\\c'");
    EXPECT_EQ(Value::printed(Value::text("a'b\\c").written()), Value::text("a'b\\c"));
    EXPECT_EQ(Value::flag(false).written(), "false");
    EXPECT_EQ(Value::number(0).written(), "0");
}

TEST(DesktopKioskValues, FileURIsNameTheirFileAndNothingElse) {
    const fs::path odd = "/home/d/It's a 100% picture/Wallpaper.png";
    // The percent sign is itself escaped as %25, otherwise decoding would take it for the start of
    // an escape. Escaping the apostrophe as %27 also keeps it out of the quoted text that is
    // stored.
    EXPECT_EQ(DesktopKioskPreferences::fileURI(odd), "file:///home/d/It%27s%20a%20100%25%20picture/Wallpaper.png");
    EXPECT_EQ(DesktopKioskPreferences::filePath(DesktopKioskPreferences::fileURI(odd)), odd);
    // Different spellings of one file give one path: dot segments are resolved, %63 decodes to c,
    // and localhost counts as this machine. Another host, a cut-off or non-hexadecimal escape, an
    // encoded null byte, another scheme or a bare path gives none.
    const std::vector<std::pair<std::string, std::optional<fs::path>>> cases{
        {"file:///a/./b/../c.png", fs::path("/a/c.png")},
        {"file://localhost/a/c.png", fs::path("/a/c.png")},
        {"file:///a/%63.png", fs::path("/a/c.png")},
        {"file://otherhost/a/c.png", std::nullopt},
        {"file:///a/%2", std::nullopt},
        {"file:///a/%zz", std::nullopt},
        {"file:///a/%00b", std::nullopt},
        {"https://example.org/c.png", std::nullopt},
        {"/a/c.png", std::nullopt},
    };
    for (const auto& [uri, path] : cases) {
        EXPECT_EQ(DesktopKioskPreferences::filePath(uri), path) << uri;
    }
}

} // namespace
} // namespace ov::desktop_kiosk_preferences_test
