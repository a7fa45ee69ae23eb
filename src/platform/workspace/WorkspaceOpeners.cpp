/*
 * Turns a web address, a folder or a settings pane into a desktop program to run, and that
 * program's fate into true or false. Addresses and folders are checked first and then go to
 * xdg-open through one shared helper. A settings pane is mapped to a list of settings programs,
 * tried one after the other until one succeeds, with a folder as the last resort. Programs are
 * started by workspaceLauncher::launch, which suspends the coroutine while it waits, so what is
 * needed after a wait lives in the coroutine's own frame or in the log sink, which has to outlive
 * it.
 */
#include "platform/workspace/WorkspaceOpeners.h"

#include "platform/workspace/WorkspaceLauncher.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace ov {

namespace {

constexpr LogCategory openersLog = LogCategory::app;

/// What a pane of the settings is for, as the log says it.
std::string_view paneWords(SystemSettingsPane pane) {
    switch (pane) {
    case SystemSettingsPane::displays: return "the displays";
    case SystemSettingsPane::network: return "the network";
    case SystemSettingsPane::screenRecordingPrivacy: return "screen recording";
    case SystemSettingsPane::localNetworkPrivacy: return "the local network's permissions";
    case SystemSettingsPane::accessibilityPrivacy: return "accessibility";
    case SystemSettingsPane::cameraPrivacy: return "the camera's permissions";
    case SystemSettingsPane::microphonePrivacy: return "the microphone's permissions";
    case SystemSettingsPane::loginItems: return "the programs started at login";
    case SystemSettingsPane::usersAndGroups: return "the users";
    case SystemSettingsPane::diskEncryption: return "disk encryption";
    case SystemSettingsPane::cameraExtensions: return "camera extensions";
    case SystemSettingsPane::privacyAndSecurity: return "privacy and security";
    case SystemSettingsPane::pastePrivacy: return "the clipboard's permissions";
    case SystemSettingsPane::lockScreen: return "the screen lock";
    }
    // Reached only by a value that is none of the cases above. The switch has no default label, so
    // a compiler that checks enum switches can point at a pane added without words.
    return "a pane";
}

/// The panels of GNOME's control centre and the modules of KDE's system settings for a pane.
struct SettingsPaneCounterparts {
    // Becomes the argument of gnome-control-center; none leaves that program out of the commands.
    std::optional<std::string_view> gnome;
    // Becomes the argument of both systemsettings and systemsettings5; none leaves both out.
    std::optional<std::string_view> kde;
};

// A pane with neither counterpart gives commands() an empty list, and open() then logs a line and
// starts nothing. The login items name a KDE module alone; where that cannot be opened,
// folderFor() supplies the fallback.
SettingsPaneCounterparts paneCounterparts(SystemSettingsPane pane) {
    switch (pane) {
    case SystemSettingsPane::displays:
        return {"display", "kcm_kscreen"};
    case SystemSettingsPane::network:
        return {"network", "kcm_networkmanagement"};
    case SystemSettingsPane::cameraPrivacy:
        return {"camera", std::nullopt};
    case SystemSettingsPane::microphonePrivacy:
        return {"microphone", std::nullopt};
    case SystemSettingsPane::loginItems:
        return {std::nullopt, "kcm_autostart"};
    case SystemSettingsPane::usersAndGroups:
        return {"user-accounts", "kcm_users"};
    case SystemSettingsPane::privacyAndSecurity:
        return {"privacy", std::nullopt};
    case SystemSettingsPane::lockScreen:
        return {std::nullopt, "kcm_screenlocker"};
    case SystemSettingsPane::screenRecordingPrivacy:
    case SystemSettingsPane::localNetworkPrivacy:
    case SystemSettingsPane::accessibilityPrivacy:
    case SystemSettingsPane::diskEncryption:
    case SystemSettingsPane::cameraExtensions:
    case SystemSettingsPane::pastePrivacy:
        break;
    }
    return {};
}

// Walks the colon-separated list name by name, ignoring letter case. For "ubuntu:GNOME" and
// "gnome" the first colon is at 6, "ubuntu" does not match, seven characters are dropped, and
// "GNOME" is then compared whole. An empty list names nothing.
bool desktopListNames(std::string_view list, std::string_view desktop) {
    while (!list.empty()) {
        const auto end = list.find(':');
        const auto name = list.substr(0, end);
        // The sizes must agree before std::equal runs: it reads as many characters from `desktop`
        // as `name` has, so a longer name would read past the end. It also makes the match a whole
        // name, never a prefix.
        if (name.size() == desktop.size() &&
            std::equal(name.begin(), name.end(), desktop.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        list.remove_prefix(end + 1);
    }
    return false;
}

std::string refusedLine(const std::string& program) {
    return program + " was not started: " + std::to_string(workspaceLauncher::maximumWatched) +
           " programs started before still run";
}

std::string loweredScheme(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for a negative value, which a
    // byte above 0x7F would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

/// "xdg-open" with one argument; its exit codes are its own (1: a bad argument, 2: no such file, 3:
/// no program for it, 4: the program failed).
asio::awaitable<bool> openWithXdg(std::string argument, std::chrono::milliseconds waitLimit, LogSink& log) {
    std::vector<std::string> arguments{"xdg-open", std::move(argument)};
    const auto outcome = co_await workspaceLauncher::launch(std::move(arguments), waitLimit);
    switch (outcome.kind) {
    case workspaceLauncher::LaunchOutcome::Kind::notStarted:
        log.warning(openersLog, "xdg-open could not be started: is xdg-utils installed?");
        break;
    case workspaceLauncher::LaunchOutcome::Kind::refused:
        log.warning(openersLog, refusedLine("xdg-open"));
        break;
    case workspaceLauncher::LaunchOutcome::Kind::exited:
    case workspaceLauncher::LaunchOutcome::Kind::stillRunning:
        break;
    }
    // An exit code of 0 and a program still running at the limit both give true. A non-zero exit
    // gives false and adds no log line here.
    co_return outcome.succeeded();
}

} // namespace

bool XdgURLOpener::isWebAddress(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            // The cast keeps bytes from 0x80 up, as in UTF-8 text, out of this test: as a signed
            // char they would be negative and count as control characters.
            return byte <= 0x20 || byte == 0x7F;
        })) {
        return false;
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const auto scheme = loweredScheme(url.substr(0, colon));
    return (scheme == "http" || scheme == "https") && url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
}

asio::awaitable<bool> XdgURLOpener::open(std::string url) {
    if (!isWebAddress(url)) {
        co_return false;
    }
    co_return co_await openWithXdg(std::move(url), waitLimit_, log_);
}

asio::awaitable<bool> XdgFolderOpener::open(std::filesystem::path folder) {
    std::error_code error;
    // A relative path would depend on the working directory, and an absolute one starts with a
    // slash, so xdg-open cannot take it for an option. With the error code overload a folder that
    // cannot be examined counts as no directory instead of throwing.
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) {
        co_return false;
    }
    co_return co_await openWithXdg(folder.string(), waitLimit_, log_);
}

// For the displays with "KDE" the order is systemsettings kcm_kscreen, systemsettings5
// kcm_kscreen, gnome-control-center display. The other desktop's program stays in the list as a
// later try, since it may be the one installed.
std::vector<DesktopSettingsOpener::Command> DesktopSettingsOpener::commands(SystemSettingsPane pane,
                                                                             std::string_view currentDesktop) {
    const auto found = paneCounterparts(pane);
    std::vector<Command> gnome;
    std::vector<Command> kde;
    if (found.gnome) {
        gnome.push_back({"gnome-control-center", std::string(*found.gnome)});
    }
    if (found.kde) {
        kde.push_back({"systemsettings", std::string(*found.kde)});
        kde.push_back({"systemsettings5", std::string(*found.kde)});
    }
    // GNOME's program goes first when the list names both desktops, neither, or is empty.
    const bool kdeFirst = desktopListNames(currentDesktop, "KDE") && !desktopListNames(currentDesktop, "GNOME");
    std::vector<Command> all = kdeFirst ? kde : gnome;
    const auto& rest = kdeFirst ? gnome : kde;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

std::optional<std::filesystem::path> DesktopSettingsOpener::folderFor(SystemSettingsPane pane) const {
    std::error_code error;
    if (pane != SystemSettingsPane::loginItems || !autostartFolder_ || !autostartFolder_->is_absolute() ||
        !std::filesystem::is_directory(*autostartFolder_, error)) {
        return std::nullopt;
    }
    return autostartFolder_;
}

// Unlike folderFor(), this does not look at the disk: the configured path is returned even when no
// such folder exists.
std::optional<std::filesystem::path> DesktopSettingsOpener::folderOf(SystemSettingsPane pane) const {
    return pane == SystemSettingsPane::loginItems ? autostartFolder_ : std::nullopt;
}

// Starts nothing. It builds the same command list as open() from the same environment variable, so
// a change to how one of them picks its commands has to reach the other.
SettingsPaneOpening DesktopSettingsOpener::opening(SystemSettingsPane pane) const {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    for (const auto& command : commands(pane, desktop != nullptr ? desktop : "")) {
        if (workspaceLauncher::findOnPath(command.front())) {
            return SettingsPaneOpening::settingsProgram;
        }
    }
    return folderFor(pane) && workspaceLauncher::findOnPath("xdg-open") ? SettingsPaneOpening::folder
                                                                        : SettingsPaneOpening::none;
}

asio::awaitable<bool> DesktopSettingsOpener::open(SystemSettingsPane pane) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const auto tried = commands(pane, desktop != nullptr ? desktop : "");
    // What the waits below need is copied first: the opener's own members are not touched once the
    // coroutine has been suspended.
    LogSink& log = log_;
    const auto waitLimit = waitLimit_;
    const auto folder = folderFor(pane);
    if (tried.empty() && folder) {
        co_return co_await openWithXdg(folder->string(), waitLimit, log);
    }
    if (tried.empty()) {
        // Two panes get a line saying that no permission is needed; the rest share the general
        // wording.
        switch (pane) {
        case SystemSettingsPane::screenRecordingPrivacy:
            log_.info(openersLog, "Screen sharing needs no permission on X11; there is no settings pane to open");
            break;
        case SystemSettingsPane::localNetworkPrivacy:
            log_.info(openersLog, "The local network needs no permission here; there is no settings pane to open");
            break;
        default:
            log_.info(openersLog, "The desktop's settings have no pane for " + std::string(paneWords(pane)) +
                                      " on this machine; nothing opens");
        }
        co_return false;
    }
    bool refused = false;
    for (auto command : tried) {
        // Copied before the command is moved into launch(), because the refusal line below still
        // needs the name.
        const auto program = command.front();
        // A settings window stays open: still running after the wait means it opened; an early
        // exit with a failure means this program does not know the pane, and one not installed
        // is not started.
        const auto outcome = co_await workspaceLauncher::launch(std::move(command), waitLimit);
        if (outcome.succeeded()) {
            co_return true;
        }
        if (outcome.kind == workspaceLauncher::LaunchOutcome::Kind::refused) {
            log.warning(openersLog, refusedLine(program));
            // The launcher's limit applies to whatever is started next, so a refusal ends the loop
            // and also rules out the folder, which would need xdg-open from the same launcher.
            refused = true;
            break;
        }
    }
    // No settings program listed them: the folder they are kept in shows them as well.
    if (folder && !refused && co_await openWithXdg(folder->string(), waitLimit, log)) {
        co_return true;
    }
    log.warning(openersLog, "The desktop's settings could not be opened at " + std::string(paneWords(pane)));
    co_return false;
}

} // namespace ov
