#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/account/DesktopKioskPreferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace ov::desktop_kiosk_preferences_test {
namespace {

using testing::runNow;

/// A desktop's settings store as the settings tool shows it: some schemas present, values printed
/// in the tool's form, and keys that ignore what is written.
class FakeDesktopSettings final : public SystemCommandRunning {
public:
    asio::awaitable<SystemCommandOutput> run(SystemCommand command) override {
        SystemCommandOutput output;
        if (const auto* read = std::get_if<SystemCommand::DesktopSettingRead>(&command.value)) {
            const auto path = DesktopKeyPath::of(read->key);
            if (!schemas.contains(std::string(path.schema))) {
                output.status = 1;
                output.standardError = "No such schema \\u201c" + std::string(path.schema) + "\\u201d\n";
            } else {
                output.standardOutput = stored[read->key] + "\n";
            }
        } else if (const auto* write = std::get_if<SystemCommand::DesktopSettingWrite>(&command.value)) {
            writes.push_back(*write);
            if (!ignored.contains(write->key)) {
                stored[write->key] = write->value == "0" ? "uint32 0" : write->value;
            }
        }
        co_return output;
    }
    asio::awaitable<SystemCommandOutput> stream(SystemCommand command, std::function<void(std::string)>) override {
        auto running = run(std::move(command));
        co_return co_await std::move(running);
    }
    void launchDetached(SystemCommand) override {}

    std::set<std::string> schemas{"org.gnome.desktop.interface", "org.gnome.desktop.session",
                                  "org.gnome.desktop.screensaver", "org.gnome.desktop.background"};
    std::map<DesktopKey, std::string> stored;
    std::set<DesktopKey> ignored;
    std::vector<SystemCommand::DesktopSettingWrite> writes;
};

TEST(DesktopKioskPreferences, TheLookIsWrittenWhereTheDesktopHasItsSettingsAndCheckedBack) {
    auto desktop = std::make_shared<FakeDesktopSettings>();
    auto log = std::make_shared<RecordingLogSink>();
    DesktopKioskPreferences kiosk(desktop, "/nonexistent", std::nullopt, log);
    EXPECT_EQ(runNow(kiosk.isMacOSHidden()), false);
    runNow(kiosk.hideMacOS());
    EXPECT_EQ(desktop->stored[DesktopKey::colorScheme], "'prefer-dark'");
    EXPECT_EQ(desktop->stored[DesktopKey::idleDelay], "uint32 0");
    EXPECT_TRUE(log->contains("the desktop has no setting org.gnome.SessionManager auto-save-session, so it stays as it is"));
    EXPECT_EQ(runNow(kiosk.isMacOSHidden()), true);

    desktop->ignored = {DesktopKey::hotCorners};
    desktop->stored[DesktopKey::hotCorners] = "true";
    EXPECT_THROW(runNow(kiosk.hideMacOS()), KioskPreferenceError) << "a setting the desktop does not keep";
    EXPECT_TRUE(log->contains("the desktop did not keep org.gnome.desktop.interface enable-hot-corners"));
    EXPECT_EQ(runNow(kiosk.isMacOSHidden()), false);
}

TEST(DesktopKioskPreferences, TheWallpaperIsTheLogosCopyShownCentredOnBlack) {
    testing::TemporaryFolder folder;
    const auto logo = folder.path() / "It's the logo.png";
    std::ofstream(logo, std::ios::binary) << "picture bytes";
    auto desktop = std::make_shared<FakeDesktopSettings>();
    DesktopKioskPreferences kiosk(desktop, folder.path() / "support", logo, std::make_shared<RecordingLogSink>());
    runNow(kiosk.showWallpaper());
    const auto copy = folder.path() / "support" / "Wallpaper.png";
    EXPECT_TRUE(std::filesystem::exists(copy));
    const auto uri = DesktopKioskPreferences::quotedText("file://" + copy.string());
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundPicture], uri);
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundPictureDark], uri);
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundOptions], "'centered'");
    EXPECT_EQ(desktop->stored[DesktopKey::backgroundColor], "'#000000'");
    const auto written = std::filesystem::last_write_time(copy);
    runNow(kiosk.showWallpaper());
    EXPECT_EQ(std::filesystem::last_write_time(copy), written) << "the same picture is not written again";

    DesktopKioskPreferences withoutLogo(desktop, folder.path(), std::nullopt, std::make_shared<RecordingLogSink>());
    EXPECT_THROW(runNow(withoutLogo.showWallpaper()), KioskPreferenceError);
    EXPECT_EQ(DesktopKioskPreferences::quotedText("a'b\\c"), "'a\\'b\\\\c'");
}

} // namespace
} // namespace ov::desktop_kiosk_preferences_test
