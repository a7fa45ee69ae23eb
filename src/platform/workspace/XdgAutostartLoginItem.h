#pragma once

#include "core/logging/LogSink.h"
#include "ports/system/SystemPorts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ov {

/// Open at login through an XDG autostart entry: "<identifier>.open-at-login.desktop" in
/// "$XDG_CONFIG_HOME/autostart" (or "~/.config/autostart"), which the desktop's session starts at
/// log-in. The entry runs this program's executable with no arguments, its path quoted as desktop
/// files quote arguments, whatever spaces, quotes, percent signs or newlines it holds, and names the
/// program's icon as the installed desktop entry does. An entry of the same name in a system-wide
/// autostart folder ("$XDG_CONFIG_DIRS", else "/etc/xdg", each with "/autostart") counts where the
/// user has none, as the session reads them.
///
/// Open at login is offered only while the program runs from its installed place: a copy that runs
/// from elsewhere (a build tree) reads `needsInstalledPlace` and never writes an entry.
///
/// Promises: `status` reads the entries anew every time. An entry opens the program when it is
/// neither hidden (`Hidden=true`) nor turned off (`X-GNOME-Autostart-enabled=false`), as the
/// desktops' own tools mark an entry the person turned off, and its `Exec` runs this executable or
/// another copy of the program (an executable of the same file name, or this one with other
/// arguments); one of another copy is replaced with this copy's by either switch. A symbolic link
/// of this user's in the entry's place (as dotfiles managers make) is read through when it leads
/// to a regular file of this user's: on writes that file, off removes the link and never what it
/// leads to. A link that leads nowhere counts as no entry. Off leaves a system-wide entry as it is
/// and hides it with the user's entry of the same name saying `Hidden=true`. An entry of another
/// program, or one turned off, is never removed. An entry this program will not read or write
/// (another account's file, a link to one, a link loop) reads as the session reads it, and neither
/// switch changes it: `entryHold` says why. Every entry is written whole or not at all. The
/// system's own errors reach only the log (category `app`); the port's failures are thrown.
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
        /// The system-wide configuration folders, most important first; none: "$XDG_CONFIG_DIRS"
        /// (its absolute paths), else "/etc/xdg".
        std::optional<std::vector<std::filesystem::path>> systemConfigFolders;
    };

    /// `log` outlives the login item.
    XdgAutostartLoginItem(Setup setup, LogSink& log);

    asio::awaitable<LoginItemStatus> status() override;
    asio::awaitable<void> setOpensAtLogin(bool opens) override;
    asio::awaitable<bool> opensAnotherCopy() override;
    asio::awaitable<std::optional<LoginEntryHold>> entryHold() override;

    /// The entry's path; none without a configuration folder.
    const std::optional<std::filesystem::path>& entry() const noexcept { return entry_; }
    /// The text written for this executable; none when its path cannot stand in a desktop file.
    std::optional<std::string> entryText() const;
    /// The text of the user's entry that hides a system-wide one.
    std::string hidingEntryText() const;

    /// "$XDG_CONFIG_HOME" when it is an absolute path, else "~/.config"; none without a home.
    static std::optional<std::filesystem::path> defaultConfigHome();
    /// The autostart folder below it, where the entry is kept; none without a home.
    static std::optional<std::filesystem::path> defaultFolder();

    /// "$XDG_CONFIG_DIRS"'s absolute paths, else "/etc/xdg".
    static std::vector<std::filesystem::path> defaultSystemConfigFolders();

private:
    /// What an entry says about opening at login.
    enum class Reading { none, off, opensThisCopy, opensAnotherCopy };
    struct UserEntry {
        Reading reading = Reading::none;
        /// The file a link of this user's leads to, which on writes.
        std::optional<std::filesystem::path> linkTarget;
        /// An entry the program does not change (another account's, or a loop), read as the
        /// session reads it.
        std::optional<LoginEntryHold> hold;
    };
    /// An entry this program's own reading refused, read as the session does (links followed,
    /// whoever owns it); none where it is no such entry (a FIFO, a folder), which counts as none.
    std::optional<UserEntry> heldEntry() const;
    UserEntry userEntry() const;
    /// The first system-wide entry's reading; `none` without one.
    Reading systemEntry() const;
    /// The user's entry, else the system-wide one, as the session reads them.
    Reading reading() const;
    Reading readingOf(std::string_view text) const;
    std::string entryName() const;
    LoginItemStatus currentStatus() const;
    /// Writes `text` as the user's entry: into the file a link leads to, else in the entry's place.
    std::error_code writeEntry(const std::string& text, const UserEntry& entry) const;

    Setup setup_;
    std::optional<std::filesystem::path> entry_;
    std::vector<std::filesystem::path> systemEntries_;
    LogSink& log_;
};

} // namespace ov
