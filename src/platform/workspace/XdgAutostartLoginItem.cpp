#include "platform/workspace/XdgAutostartLoginItem.h"
#include "platform/account/HomeFolder.h"

#include "platform/store/PrivateFiles.h"
#include "platform/workspace/DesktopEntry.h"

#include <cerrno>
#include <cstdlib>

namespace ov {

namespace {

constexpr LogCategory autostartLog = LogCategory::app;
/// An autostart entry is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t entryReadLimit = 64 * 1024;

} // namespace

std::optional<std::filesystem::path> XdgAutostartLoginItem::defaultConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && std::filesystem::path(config).is_absolute()) {
        return std::filesystem::path(config);
    }
    if (const auto home = homeFolder()) {
        return *home / ".config";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XdgAutostartLoginItem::defaultFolder() {
    const auto config = defaultConfigHome();
    return config ? std::optional(*config / "autostart") : std::nullopt;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(Setup setup, LogSink& log) : setup_(std::move(setup)), log_(log) {
    const auto config = setup_.configHome ? setup_.configHome : defaultConfigHome();
    // The identifier becomes a file name: one that could leave the folder makes no entry.
    const bool isFileName = !setup_.identifier.empty() && setup_.identifier.find('/') == std::string::npos &&
                            setup_.identifier != "." && setup_.identifier != "..";
    if (config && isFileName) {
        entry_ = *config / "autostart" / (setup_.identifier + ".open-at-login.desktop");
    }
}

std::optional<std::string> XdgAutostartLoginItem::entryText() const {
    const auto exec = desktopEntry::execValue({setup_.executable.string()});
    if (!exec) {
        return std::nullopt;
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + desktopEntry::escapeString(setup_.name.empty() ? setup_.identifier : setup_.name) + "\n";
    text += "Comment=Opens when you log in, to be a display for your other computers\n";
    text += "Exec=" + *exec + "\n";
    if (!setup_.icon.empty()) {
        text += "Icon=" + desktopEntry::escapeString(setup_.icon) + "\n";
    }
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool XdgAutostartLoginItem::opensThisProgram() const {
    if (!entry_) {
        return false;
    }
    const auto read = privateFiles::readFile(*entry_, entryReadLimit);
    if (read.error) {
        return false;
    }
    const auto keys =
        desktopEntry::readMainGroup(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    if (!keys) {
        return false;
    }
    // Turned off in the desktop's own tools (XFCE and LXQt hide the entry, GNOME's tools disable
    // it): the entry is the person's, and it says off.
    const auto says = [&keys](const char* key, const char* value) {
        const auto found = keys->find(key);
        return found != keys->end() && found->second == value;
    };
    if (says("Hidden", "true") || says("X-GNOME-Autostart-enabled", "false")) {
        return false;
    }
    const auto exec = keys->find("Exec");
    if (exec == keys->end()) {
        return false;
    }
    const auto arguments = desktopEntry::commandArguments(exec->second);
    return arguments && *arguments == std::vector<std::string>{setup_.executable.string()};
}

LoginItemStatus XdgAutostartLoginItem::currentStatus() const {
    if (!entry_) {
        return LoginItemStatus::notSupported;
    }
    if (opensThisProgram()) {
        return LoginItemStatus::enabled;
    }
    return setup_.runsFromInstalledPlace ? LoginItemStatus::disabled : LoginItemStatus::needsInstalledPlace;
}

asio::awaitable<LoginItemStatus> XdgAutostartLoginItem::status() {
    co_return currentStatus();
}

asio::awaitable<void> XdgAutostartLoginItem::setOpensAtLogin(bool opens) {
    if (!entry_) {
        throw LoginItemError(setup_.runsFromInstalledPlace ? LoginItemFailure::notSupported
                                                           : LoginItemFailure::needsInstalledPlace);
    }
    if (opens) {
        if (!setup_.runsFromInstalledPlace) {
            log_.warning(autostartLog, "Open at login needs the program installed; it runs from somewhere else (" +
                                           setup_.executable.string() + ")");
            throw LoginItemError(LoginItemFailure::needsInstalledPlace);
        }
        const auto text = entryText();
        std::error_code error;
        if (!text) {
            log_.warning(autostartLog, "Open at login could not be turned on: the program's path cannot stand in an "
                                       "autostart entry");
        } else {
            std::filesystem::create_directories(entry_->parent_path(), error);
            if (!error) {
                error = privateFiles::replaceFile(
                    *entry_, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
            }
            if (error) {
                log_.warning(autostartLog, "Open at login could not be turned on: " +
                                               privateFiles::describe("writing", *entry_, error));
            }
        }
        if (currentStatus() != LoginItemStatus::enabled) {
            throw LoginItemError(LoginItemFailure::failed);
        }
        log_.info(autostartLog, "Open at login is on");
        co_return;
    }

    // Off: only an entry that opens this program is ours to remove.
    if (currentStatus() != LoginItemStatus::enabled) {
        co_return;
    }
    std::error_code error;
    std::filesystem::remove(*entry_, error);
    if (error) {
        log_.warning(autostartLog,
                     "Open at login could not be turned off: " + privateFiles::describe("removing", *entry_, error));
        if (currentStatus() == LoginItemStatus::enabled) {
            throw LoginItemError(LoginItemFailure::failed);
        }
        co_return;
    }
    log_.info(autostartLog, "Open at login is off");
}

} // namespace ov
