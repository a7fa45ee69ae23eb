#pragma once

#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemCommand.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

class LogSink;

/// The Display account's kiosk look, written as GNOME's own settings for this account (through
/// gsettings, which saves each value as it writes it): a dark style, no hot corner, no session
/// saved at log-out, no screen blanking, and the program's logo at its own size on black as the
/// picture of every screen. `hideMacOS()` shows the picture first and writes nothing when it cannot;
/// it then writes every setting, and checks the whole look back through `isMacOSHidden()`, which
/// compares the settings and each screen's picture. Every line goes to the category `app`.
///
/// The parts of the kiosk look that GNOME has no setting for are left out: a hidden top bar (GNOME's
/// cannot be hidden), a dock that hides itself (GNOME has no dock of its own; its dash shows only in
/// the overview), the hot corners' modifier keys (GNOME has one hot corner with one switch), the
/// drive and server icons on the desktop (GNOME draws no desktop icons), crash dialogs (GNOME shows
/// none), a value kept for this computer only (dconf keeps one value per user, so the screen
/// blanking's delay is the user's like every other), and the first-login assistant's marks (GNOME's
/// mark is a file the account's set-up writes into its home, not a setting, so the check has no
/// mark to leave out either). On a desktop without one of the schemas, that setting stays as it
/// is, with one log line; the picture, though, is needed: without it nothing is written.
class DesktopKioskPreferences final : public KioskPreferences {
public:
    /// A setting's value, of its key's kind: a flag (a boolean), a number (an integer) or a text.
    struct Value {
        using Content = std::variant<bool, std::int64_t, std::string>;
        Content content;

        static Value flag(bool on) { return {Content(std::in_place_index<0>, on)}; }
        static Value number(std::int64_t n) { return {Content(std::in_place_index<1>, n)}; }
        static Value text(std::string t) { return {Content(std::in_place_index<2>, std::move(t))}; }
        /// In the settings tool's text form ("true", "0", "'dark'").
        std::string written() const;
        /// A value as the settings tool prints it ("false", "uint32 0", "'prefer-dark'"); none when
        /// the text is none of the three kinds.
        static std::optional<Value> printed(std::string_view text);
        friend bool operator==(const Value&, const Value&) = default;
    };

    /// One setting of the look: its key (GNOME's schema, the setting's domain, and the key in it)
    /// and the value it takes.
    struct Setting {
        DesktopKey key;
        Value value;
        std::string_view domain() const { return DesktopKeyPath::of(key).schema; }
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    /// What setting the picture did: how many screens there are, on how many it was set, and one
    /// refusal per screen that did not take it ("the screen's name: why").
    struct WallpaperChange {
        int screens = 0;
        int changed = 0;
        std::vector<std::string> refusals;
        friend bool operator==(const WallpaperChange&, const WallpaperChange&) = default;
    };

    /// `folder` keeps the picture's copy ("Wallpaper.png"); `logo` is the picture it copies (none
    /// when this copy of the program has none); `screens` names this machine's screens, in order.
    /// `runner` and `log` outlive the preferences.
    DesktopKioskPreferences(SystemCommandRunning& runner, std::filesystem::path folder,
                            std::optional<std::filesystem::path> logo,
                            std::function<std::vector<std::string>()> screens, LogSink& log);

    /// The look's settings, in the order they are written.
    static std::vector<Setting> settings();
    /// A text in the settings tool's string form: single quotes, with \ and ' escaped.
    static std::string quotedText(std::string_view text);
    /// The file URI of an absolute path, every byte but letters, digits and "/-_.~" percent-encoded.
    static std::string fileURI(const std::filesystem::path& path);
    /// The file a "file://" URI names, percent-decoded and made normal; none for any other text.
    static std::optional<std::filesystem::path> filePath(std::string_view uri);

    /// Copies the logo into the folder and shows it on every screen that does not show it already.
    asio::awaitable<void> showWallpaper() override;
    asio::awaitable<void> hideMacOS() override;
    /// None when a screen's picture cannot be told (or there is no screen).
    asio::awaitable<std::optional<bool>> isMacOSHidden() override;

    /// Whether the desktop shows `file` at its own size: every picture setting it has (the light
    /// and the dark style's) names the file, and the picture is centred, not scaled.
    asio::awaitable<bool> shows(const std::filesystem::path& file);
    /// Shows `file` centred on black unless it shows already. GNOME's picture is one setting for
    /// every screen, so a write that fails is a refusal on each of them.
    asio::awaitable<WallpaperChange> setEverywhere(const std::filesystem::path& file);
    /// The picture each screen shows: the dark style's where the dark style is chosen and the
    /// desktop has one, else the light style's; none where it shows no picture or cannot tell.
    asio::awaitable<std::vector<std::optional<std::filesystem::path>>> currentEverywhere();

private:
    /// The value read, or why not; `missing` when the desktop has no such setting.
    struct Reading {
        std::optional<Value> value;
        bool missing = false;
    };
    /// Empty when written; else why not, and whether the desktop has no such setting.
    struct Writing {
        std::optional<std::string> failure;
        bool missing = false;
    };
    asio::awaitable<Reading> read(DesktopKey key);
    asio::awaitable<Writing> write(DesktopKey key, const Value& value);
    /// Copies the logo into the folder unless the copy there already holds its bytes; else why not.
    std::expected<std::filesystem::path, std::string> wallpaperFile() const;
    std::filesystem::path wallpaperTarget() const { return folder_ / "Wallpaper.png"; }

    SystemCommandRunning& runner_;
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> logo_;
    std::function<std::vector<std::string>()> screens_;
    LogSink& log_;
};

} // namespace ov
