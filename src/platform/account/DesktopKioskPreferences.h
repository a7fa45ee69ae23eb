#pragma once

#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemCommand.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

class LogSink;

/// The Display account's kiosk look, written as the desktop's own settings for this account: a
/// dark style, no hot corners, no session saved at log-out, no screen blanking, and the program's
/// logo alone on a black background. A setting this desktop does not have is left alone with one
/// log line (category `app`); a setting it has but does not keep is a failure (`notWritten`).
class DesktopKioskPreferences final : public KioskPreferences {
public:
    struct Setting {
        DesktopKey key;
        /// What is written, in the settings tool's text form.
        std::string value;
        /// How the settings tool prints the value once stored.
        std::string printed;
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    /// `folder` keeps the wallpaper's copy ("Wallpaper.png"); `logo` is the picture it copies.
    DesktopKioskPreferences(std::shared_ptr<SystemCommandRunning> runner, std::filesystem::path folder,
                            std::optional<std::filesystem::path> logo, std::shared_ptr<LogSink> log);

    /// The look's settings, in the order they are written.
    static std::vector<Setting> settings();
    /// A text in the settings tool's string form: single quotes, with \ and ' escaped.
    static std::string quotedText(std::string_view text);

    asio::awaitable<void> showWallpaper() override;
    asio::awaitable<void> hideMacOS() override;
    asio::awaitable<std::optional<bool>> isMacOSHidden() override;

private:
    /// The printed value, none when the command could not run, or `missing` when the desktop has
    /// no such setting.
    struct Reading {
        std::optional<std::string> printed;
        bool missing = false;
    };
    asio::awaitable<Reading> read(DesktopKey key);
    asio::awaitable<bool> write(DesktopKey key, std::string value);
    /// Copies the logo into the folder unless the copy there already holds its bytes.
    std::optional<std::filesystem::path> wallpaperFile();

    std::shared_ptr<SystemCommandRunning> runner_;
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> logo_;
    std::shared_ptr<LogSink> log_;
};

} // namespace ov
