#pragma once

#include "core/logging/LogSink.h"
#include "ports/system/SystemPorts.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Web addresses open in the user's browser through `xdg-open`, with the address as its one
/// argument (never through a shell). Only http and https addresses are opened, in any letter case;
/// any other address, and one holding a space or a control character, is refused without starting
/// anything. True when `xdg-open` said it opened the address (or still runs the browser after a
/// few seconds). A missing `xdg-open` is said in the log.
///
/// The helper is started and waited for on the launcher's thread (`workspaceLauncher::launch`):
/// the awaiting coroutine is suspended meanwhile and holds no thread of its executor, so a
/// browser that keeps `xdg-open` in the foreground holds up nothing else. The same holds for the
/// folder and settings openers below.
class XdgURLOpener final : public URLOpener {
public:
    /// `log` outlives the opener.
    explicit XdgURLOpener(LogSink& log, std::chrono::milliseconds waitLimit = std::chrono::seconds(5))
        : log_(log), waitLimit_(waitLimit) {}

    asio::awaitable<bool> open(std::string url) override;

    /// Whether the address is one this opener hands to the browser.
    static bool isWebAddress(std::string_view url);

private:
    LogSink& log_;
    std::chrono::milliseconds waitLimit_;
};

/// A folder opens in the desktop's file manager through `xdg-open`; only an absolute path of an
/// existing folder is opened.
class XdgFolderOpener final : public FolderOpener {
public:
    /// `log` outlives the opener.
    explicit XdgFolderOpener(LogSink& log, std::chrono::milliseconds waitLimit = std::chrono::seconds(5))
        : log_(log), waitLimit_(waitLimit) {}

    asio::awaitable<bool> open(std::filesystem::path folder) override;

private:
    LogSink& log_;
    std::chrono::milliseconds waitLimit_;
};

/// The panes of the system's settings that the interface sends the user to, opened in the
/// desktop's own settings program where one has a counterpart: GNOME's control centre or KDE's
/// system settings, the one of the running desktop ($XDG_CURRENT_DESKTOP) first. The programs that
/// start at login, which GNOME's control centre does not list, open where no settings program
/// opened them as the autostart folder in the file manager (through `xdg-open`), when that folder
/// exists. A pane that has no counterpart on this machine (screen recording and local network need
/// no grant here, and there is no disk encryption pane) is said in the log, and nothing opens. True
/// when a program opened the pane; false when none was tried, none is installed or each one tried
/// failed. `opening` says beforehand which of these would be tried: an installed settings program
/// that has the pane, else the folder, else nothing.
class DesktopSettingsOpener final : public SystemSettingsOpener {
public:
    /// One way to open a pane: the program and its arguments.
    using Command = std::vector<std::string>;

    /// `log` outlives the opener; `autostartFolder` is where the programs that start at login are
    /// kept (none: the login items have no folder).
    explicit DesktopSettingsOpener(LogSink& log, std::chrono::milliseconds waitLimit = std::chrono::milliseconds(1500),
                                   std::optional<std::filesystem::path> autostartFolder = std::nullopt)
        : log_(log), waitLimit_(waitLimit), autostartFolder_(std::move(autostartFolder)) {}

    asio::awaitable<bool> open(SystemSettingsPane pane) override;
    SettingsPaneOpening opening(SystemSettingsPane pane) const override;
    std::optional<std::filesystem::path> folderOf(SystemSettingsPane pane) const override;

    /// The commands tried for the pane, in order, for a desktop named as $XDG_CURRENT_DESKTOP names
    /// it (a colon-separated list, say "ubuntu:GNOME").
    static std::vector<Command> commands(SystemSettingsPane pane, std::string_view currentDesktop);

private:
    /// The folder that stands for the pane, when it exists.
    std::optional<std::filesystem::path> folderFor(SystemSettingsPane pane) const;

    LogSink& log_;
    std::chrono::milliseconds waitLimit_;
    std::optional<std::filesystem::path> autostartFolder_;
};

} // namespace ov
