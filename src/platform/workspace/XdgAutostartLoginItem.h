#pragma once

#include "core/logging/LogSink.h"
#include "ports/system/SystemPorts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// Open at login through an XDG autostart entry: "<identifier>.open-at-login.desktop" in
/// "$XDG_CONFIG_HOME/autostart" (or "~/.config/autostart"), which the desktop's session starts at
/// log-in. The entry runs this program's executable with no arguments, its path quoted as desktop
/// files quote arguments, whatever spaces, quotes, percent signs or newlines it holds, and names the
/// program's icon as the installed desktop entry does.
///
/// Open at login is offered only while the program runs from its installed place: a copy that runs
/// from elsewhere (a build tree) reads `needsInstalledPlace` and never writes an entry.
///
/// Promises: `status` reads the entry anew every time and counts it as this program's only when its
/// `Exec` names exactly this executable and it is neither hidden (`Hidden=true`) nor turned off
/// (`X-GNOME-Autostart-enabled=false`), as the desktops' own tools mark an entry the person turned
/// off; an entry that names another path, or one turned off, is never removed. The entry is written whole or not at all. The system's own errors reach only the
/// log (category `app`); the port's failures are thrown.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    struct Setup {
        /// The program's identifier (the manifest's), which names the entry.
        std::string identifier;
        /// The program's name, the entry's "Name".
        std::string name;
        /// The executable the entry runs.
        std::filesystem::path executable;
        bool runsFromInstalledPlace = false;
        /// The user's configuration folder; none: "$XDG_CONFIG_HOME", else "~/.config", else no
        /// login item can be kept.
        std::optional<std::filesystem::path> configHome;
        /// The program's icon by its name in the icon theme, the installed desktop entry's `Icon`;
        /// empty: the entry names none.
        std::string icon;
    };

    /// `log` outlives the login item.
    XdgAutostartLoginItem(Setup setup, LogSink& log);

    asio::awaitable<LoginItemStatus> status() override;
    asio::awaitable<void> setOpensAtLogin(bool opens) override;

    /// The entry's path; none without a configuration folder.
    const std::optional<std::filesystem::path>& entry() const noexcept { return entry_; }
    /// The text written for this executable; none when its path cannot stand in a desktop file.
    std::optional<std::string> entryText() const;
    /// Whether the entry on disk opens this executable.
    bool opensThisProgram() const;

    /// "$XDG_CONFIG_HOME" when it is an absolute path, else "~/.config"; none without a home.
    static std::optional<std::filesystem::path> defaultConfigHome();
    /// The autostart folder below it, where the entry is kept; none without a home.
    static std::optional<std::filesystem::path> defaultFolder();

private:
    LoginItemStatus currentStatus() const;

    Setup setup_;
    std::optional<std::filesystem::path> entry_;
    LogSink& log_;
};

} // namespace ov
