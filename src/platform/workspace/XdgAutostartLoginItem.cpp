/*
 * Turns opening at login on and off by writing or removing a desktop entry in the account's
 * autostart folder, and tells the state by reading the entries back. Nothing read is kept: each
 * question goes to the disk again, so a change made in the desktop's own tools is seen. The
 * account's entry is read first, and a system-wide entry of the same file name counts only when
 * the account has none. A change first makes sure that the entry is this account's to alter, then
 * writes or removes, and finally reads again to decide whether it worked.
 */
#include "platform/workspace/XdgAutostartLoginItem.h"
#include "platform/account/HomeFolder.h"

#include "platform/store/PrivateFiles.h"
#include "platform/workspace/DesktopEntry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <string_view>

namespace ov {

namespace {

constexpr LogCategory autostartLog = LogCategory::app;
/// An autostart entry is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t entryReadLimit = 64 * 1024;

} // namespace

std::optional<std::filesystem::path> XdgAutostartLoginItem::defaultConfigHome() {
    // An empty or relative value is treated as if the variable were not set, and the home folder's
    // .config is used.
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

// The folders keep their listed order, which systemEntry() relies on for precedence. "/a::b:/c"
// gives /a and /c: the empty and the relative part are skipped. When no absolute folder is left,
// /etc/xdg stands in.
std::vector<std::filesystem::path> XdgAutostartLoginItem::defaultSystemConfigFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* listed = std::getenv("XDG_CONFIG_DIRS"); listed != nullptr) {
        std::string_view rest(listed);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::filesystem::path folder(rest.substr(0, colon));
            if (folder.is_absolute()) {
                folders.push_back(folder);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (folders.empty()) {
        folders.emplace_back("/etc/xdg");
    }
    return folders;
}

// With an unusable identifier both `entry_` and the system entries stay empty; with no
// configuration folder only `entry_` does. Without `entry_` the status is notSupported, and
// methods that dereference it count on their callers having checked.
XdgAutostartLoginItem::XdgAutostartLoginItem(Setup setup, LogSink& log) : setup_(std::move(setup)), log_(log) {
    const auto config = setup_.configHome ? setup_.configHome : defaultConfigHome();
    // The identifier becomes a file name: one that could leave the folder makes no entry.
    const bool isFileName = !setup_.identifier.empty() && setup_.identifier.find('/') == std::string::npos &&
                            setup_.identifier != "." && setup_.identifier != "..";
    if (!isFileName) {
        return;
    }
    const auto name = setup_.identifier + ".open-at-login.desktop";
    if (config) {
        entry_ = *config / "autostart" / name;
    }
    // A list given in the setup replaces the default even when it is empty, which leaves no
    // system-wide entry to look at.
    for (const auto& folder : setup_.systemConfigFolders ? *setup_.systemConfigFolders : defaultSystemConfigFolders()) {
        systemEntries_.push_back(folder / "autostart" / name);
    }
}

// The command is the executable's path alone, with no arguments. readingOf() takes exactly that
// one-element list for this copy, so an argument added here has to be added there too, or turning
// on would fail when the entry is read back. None when the path cannot be written as an Exec
// value.
std::optional<std::string> XdgAutostartLoginItem::entryText() const {
    const auto exec = desktopEntry::execValue({setup_.executable.string()});
    if (!exec) {
        return std::nullopt;
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + entryName() + "\n";
    text += "Comment=Opens when you log in, to be a display for your other computers\n";
    text += "Exec=" + *exec + "\n";
    if (!setup_.icon.empty()) {
        text += "Icon=" + desktopEntry::escapeString(setup_.icon) + "\n";
    }
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

// Hides a system-wide entry by standing under the same file name in the account's folder.
// readingOf() takes Hidden=true as off, and off, unlike none, keeps reading() from going on to the
// system-wide entries.
std::string XdgAutostartLoginItem::hidingEntryText() const {
    // No Exec: a session that overlooked Hidden would still have nothing to start.
    return "[Desktop Entry]\nType=Application\nName=" + entryName() + "\nHidden=true\n";
}

std::string XdgAutostartLoginItem::entryName() const {
    return desktopEntry::escapeString(setup_.name.empty() ? setup_.identifier : setup_.name);
}

// Never answers none: a text that exists but is unusable is off, so it still takes precedence over
// a system-wide entry. With /opt/app as the executable, the arguments {/opt/app} mean this copy,
// {/home/me/app} another copy, and {/opt/app, --quiet} another copy too, because the list differs
// while the file name matches.
XdgAutostartLoginItem::Reading XdgAutostartLoginItem::readingOf(std::string_view text) const {
    const auto keys = desktopEntry::readMainGroup(text);
    if (!keys) {
        return Reading::off;
    }
    // Turned off in the desktop's own tools (XFCE and LXQt hide the entry, GNOME's tools disable
    // it): the entry is the person's, and it says off.
    const auto says = [&keys](const char* key, const char* value) {
        const auto found = keys->find(key);
        // A missing key is not a match, so an entry that lacks both keys is not taken as turned
        // off.
        return found != keys->end() && found->second == value;
    };
    if (says("Hidden", "true") || says("X-GNOME-Autostart-enabled", "false")) {
        return Reading::off;
    }
    const auto exec = keys->find("Exec");
    if (exec == keys->end()) {
        return Reading::off;
    }
    const std::string& thisCopy = setup_.executable.string();
    if (const auto arguments = desktopEntry::commandArguments(exec->second)) {
        if (*arguments == std::vector<std::string>{thisCopy}) {
            return Reading::opensThisCopy;
        }
        if (!arguments->empty() && std::filesystem::path(arguments->front()).filename() == setup_.executable.filename()) {
            return Reading::opensAnotherCopy;
        }
        return Reading::off;
    }
    // A command with a field code ("%u") or written loosely: its first word names what it runs.
    const auto& command = exec->second;
    // "/opt/app %u" has its first space at 8, which leaves "/opt/app" and the file name "app".
    // Without a space the whole command is taken. A command that starts with a quote is off, since
    // cutting it at a space could split the path.
    const auto program = std::filesystem::path(command.substr(0, command.find(' ')));
    return !command.starts_with('"') && program.filename() == setup_.executable.filename() ? Reading::opensAnotherCopy
                                                                                          : Reading::off;
}

namespace {

// The name is copied into a string because getpwuid returns a pointer to storage that a later
// lookup may overwrite. An id without an account, say 1001, becomes "user 1001".
std::string accountName(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return "user " + std::to_string(uid);
}

} // namespace

// Called when the ordinary reading failed, to find out whether another account's ownership or a
// link loop is the reason. None means neither was found. `entry_` has to be set.
std::optional<XdgAutostartLoginItem::UserEntry> XdgAutostartLoginItem::heldEntry() const {
    struct stat link {};
    // lstat describes the link itself and the fstat below the file it leads to; the two owners are
    // needed to tell a foreign entry from an own link to a foreign file.
    if (::lstat(entry_->c_str(), &link) != 0) {
        return std::nullopt;
    }
    UserEntry entry;
    LoginEntryHold hold;
    hold.entry = entry_->string();
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming this process's controlling one.
    const int fd = ::open(entry_->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ELOOP) {
            return std::nullopt;
        }
        // The session reads nothing from it either, and takes a system-wide entry in its place.
        hold.kind = LoginEntryHold::Kind::linkLoop;
        entry.hold = hold;
        return entry;
    }
    struct stat file {};
    std::string text;
    const bool regular = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
    if (regular) {
        // At most 65536 bytes are read, so the size of a foreign file does not set how much memory
        // is taken.
        text.resize(std::min<std::size_t>(static_cast<std::size_t>(file.st_size), entryReadLimit));
        const ssize_t got = ::read(fd, text.data(), text.size());
        // Cut to what was read, so that leftover zero bytes are not parsed; a failed read leaves
        // an empty text.
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    if (!regular) {
        return std::nullopt;
    }
    if (link.st_uid != ::getuid()) {
        hold.kind = LoginEntryHold::Kind::ownedByAnotherAccount;
        hold.owner = accountName(link.st_uid);
    } else if (file.st_uid != ::getuid()) {
        std::error_code error;
        // Follows the whole chain of links, so the log names the final file; if that fails, the
        // target stays empty.
        const auto target = std::filesystem::canonical(*entry_, error);
        hold.kind = S_ISLNK(link.st_mode) ? LoginEntryHold::Kind::leadsToAnotherAccountsFile
                                          : LoginEntryHold::Kind::ownedByAnotherAccount;
        hold.target = S_ISLNK(link.st_mode) && !error ? target.string() : std::string();
        hold.owner = accountName(file.st_uid);
    } else {
        return std::nullopt;
    }
    entry.reading = readingOf(text);
    entry.hold = hold;
    return entry;
}

// Three outcomes matter to callers: nothing there (the system-wide entries count), an entry with a
// hold (it is read but must not be changed), and a plain entry with the link target that
// writeEntry() writes to. A missing file has to be told apart from the other errors, because only
// it lets a system-wide entry through.
XdgAutostartLoginItem::UserEntry XdgAutostartLoginItem::userEntry() const {
    UserEntry entry;
    if (!entry_) {
        return entry;
    }
    const auto read = privateFiles::readFileThroughOwnLink(*entry_, entryReadLimit);
    if (read.read.error == std::errc::no_such_file_or_directory) {
        // Nothing there, or a link that leads nowhere: the session starts nothing from it.
        return entry;
    }
    if (read.read.error) {
        // Another account's entry, or a loop: the session reads it whatever this program thinks of
        // it, so it is shown as the session will take it.
        if (auto held = heldEntry()) {
            return *held;
        }
    }
    entry.linkTarget = read.target;
    // An entry that exists but could not be read, and for which no hold was found, is off rather
    // than none.
    entry.reading = read.read.error ? Reading::off
                                    : readingOf(std::string_view(reinterpret_cast<const char*>(read.read.bytes.data()),
                                                                 read.read.bytes.size()));
    return entry;
}

// The first folder that has the entry decides, even when that entry is off or cannot be read;
// later folders are consulted only when the file is missing.
XdgAutostartLoginItem::Reading XdgAutostartLoginItem::systemEntry() const {
    for (const auto& path : systemEntries_) {
        const auto read = privateFiles::readSystemFile(path, entryReadLimit);
        if (read.error == std::errc::no_such_file_or_directory) {
            continue;
        }
        return read.error ? Reading::off
                          : readingOf(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    }
    return Reading::none;
}

XdgAutostartLoginItem::Reading XdgAutostartLoginItem::reading() const {
    const auto user = userEntry();
    return user.reading != Reading::none ? user.reading : systemEntry();
}

LoginItemStatus XdgAutostartLoginItem::currentStatus() const {
    if (!entry_) {
        return LoginItemStatus::notSupported;
    }
    switch (reading()) {
    case Reading::opensThisCopy:
        return LoginItemStatus::enabled;
    case Reading::opensAnotherCopy:
        // A copy outside its installed place claims no installed copy's entry.
        if (setup_.runsFromInstalledPlace) {
            return LoginItemStatus::enabled;
        }
        break;
    case Reading::none:
    case Reading::off:
        break;
    }
    // Reached when nothing opens the program, or when only another copy's entry does and this copy
    // runs from elsewhere.
    return setup_.runsFromInstalledPlace ? LoginItemStatus::disabled : LoginItemStatus::needsInstalledPlace;
}

asio::awaitable<LoginItemStatus> XdgAutostartLoginItem::status() {
    co_return currentStatus();
}

asio::awaitable<bool> XdgAutostartLoginItem::opensAnotherCopy() {
    // In this case currentStatus() says enabled, so this is how a caller learns that the entry
    // starts a different copy. The files are read only when the first two conditions hold.
    co_return entry_ && setup_.runsFromInstalledPlace && reading() == Reading::opensAnotherCopy;
}

// `entry` should come from a fresh userEntry(), whose link target chooses the file that is
// replaced. With an empty one the file at `entry_` is written, and its folder is created first if
// need be.
std::error_code XdgAutostartLoginItem::writeEntry(const std::string& text, const UserEntry& entry) const {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (entry.linkTarget) {
        // The person keeps the entry behind a link: the link stays, the file it leads to changes.
        return privateFiles::replaceFile(*entry.linkTarget, bytes);
    }
    std::error_code error;
    std::filesystem::create_directories(entry_->parent_path(), error);
    return error ? error : privateFiles::replaceFile(*entry_, bytes);
}

asio::awaitable<std::optional<LoginEntryHold>> XdgAutostartLoginItem::entryHold() {
    co_return entry_ ? userEntry().hold : std::nullopt;
}

asio::awaitable<void> XdgAutostartLoginItem::setOpensAtLogin(bool opens) {
    if (!entry_) {
        throw LoginItemError(setup_.runsFromInstalledPlace ? LoginItemFailure::notSupported
                                                           : LoginItemFailure::needsInstalledPlace);
    }
    // Checked before either direction, since both removing and writing would alter an entry that
    // is not this account's or cannot be followed.
    if (const auto hold = userEntry().hold) {
        // Not this account's to change, or nothing to change through: the person decides.
        const std::string why = hold->kind == LoginEntryHold::Kind::linkLoop ? "it is a link that leads round in a loop"
                                : hold->kind == LoginEntryHold::Kind::leadsToAnotherAccountsFile
                                    ? "it is a link to " + hold->target + ", a file of " + hold->owner + "'s"
                                    : "it belongs to " + hold->owner;
        log_.warning(autostartLog, "Open at login is not changed: the login entry " + hold->entry +
                                       " is left as it is, because " + why);
        throw LoginItemError(LoginItemFailure::failed);
    }
    if (opens) {
        if (!setup_.runsFromInstalledPlace) {
            log_.warning(autostartLog, "Open at login needs the program installed; it runs from somewhere else (" +
                                           setup_.executable.string() + ")");
            throw LoginItemError(LoginItemFailure::needsInstalledPlace);
        }
        const auto text = entryText();
        if (!text) {
            log_.warning(autostartLog, "Open at login could not be turned on: the program's path cannot stand in an "
                                       "autostart entry");
        } else {
            // Read again for its link target, which is both where the text goes and the path that
            // the warning names.
            const auto user = userEntry();
            if (const auto error = writeEntry(*text, user)) {
                log_.warning(autostartLog, "Open at login could not be turned on: " +
                                               privateFiles::describe("writing", user.linkTarget.value_or(*entry_), error));
            }
        }
        // Success is judged by what the session would now read, not by the write alone. A path
        // that could not be written as an Exec value and a failed write were only logged above,
        // and both come to this test.
        if (reading() != Reading::opensThisCopy) {
            throw LoginItemError(LoginItemFailure::failed);
        }
        log_.info(autostartLog, "Open at login is on");
        co_return;
    }

    // Off: only an entry that opens the program is ours to remove; one the session would take from
    // a system-wide folder is hidden.
    if (currentStatus() != LoginItemStatus::enabled) {
        co_return;
    }
    const auto opensTheProgram = [](Reading reading) {
        return reading == Reading::opensThisCopy || reading == Reading::opensAnotherCopy;
    };
    std::error_code error;
    std::string what = "removing";
    if (opensTheProgram(userEntry().reading)) {
        // A link goes, never the file it leads to.
        std::filesystem::remove(*entry_, error);
    }
    // Has to follow the removal, because deleting the account's entry can bring a system-wide one
    // back into force. If /etc/xdg/autostart also starts the program, the account's entry now
    // reads none, the system's still opens it, and a hiding entry is written; without it the
    // program would start again at the next login.
    if (!error && userEntry().reading == Reading::none && opensTheProgram(systemEntry())) {
        what = "writing";
        // The empty UserEntry has no link target, so the hiding text goes to the entry's own path.
        error = writeEntry(hidingEntryText(), {});
    }
    // Read after all changes. An error is logged in any case, but the call throws only if the
    // program would still open at login.
    const bool stillOpens = currentStatus() == LoginItemStatus::enabled;
    if (error) {
        log_.warning(autostartLog, "Open at login could not be turned off: " + privateFiles::describe(what, *entry_, error));
    }
    if (stillOpens) {
        throw LoginItemError(LoginItemFailure::failed);
    }
    if (!error) {
        log_.info(autostartLog, "Open at login is off");
    }
}

} // namespace ov
