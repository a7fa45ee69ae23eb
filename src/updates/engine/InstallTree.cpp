/*
 * Carries an unpacked version into the user's install tree and makes it the one that starts. An
 * install calls `makeStaging`, fills that folder and hands it to `commit`, which narrows the
 * modes, flushes the files, renames the folder, swaps the `current` link and then places launcher,
 * icon and desktop file. `commit` does not look at what the folder holds, so `checkUnpacked` has
 * to come before it. Links and files are replaced by making a fresh one beside the old and
 * renaming it over. Failures travel up as text; an empty optional means success.
 */
#include "updates/engine/InstallTree.h"
#include "platform/account/HomeFolder.h"

#include "core/identity/Uuid.h"
#include "platform/workspace/DesktopEntry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::updates {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& error) {
    return error.message();
}

/// Flushes a folder's entries (a rename in it) to the disk.
bool syncFolder(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

/// Flushes every file of the file system `inside` lies on.
bool syncFileSystem(const fs::path& inside) {
    const int descriptor = ::open(inside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // One call covers the whole unpacked tree, where `fsync` would need a descriptor for each
    // file.
    const bool synced = ::syncfs(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

/// Replaces `link` by a symbolic link to `target` in one rename.
std::optional<std::string> swapLink(const fs::path& link, const fs::path& target) {
    // The fresh link lies in the same folder because a rename cannot cross file systems. The
    // random part keeps it clear of leftovers, since making a link fails where the name is taken.
    const auto fresh = link.parent_path() / ("." + link.filename().string() + "-" + Uuid::random().uuidString());
    std::error_code error;
    fs::create_symlink(target, fresh, error);
    if (error) {
        return fmt::format("the link {} cannot be made: {}", fresh.string(), reason(error));
    }
    fs::rename(fresh, link, error);
    if (error) {
        fs::remove(fresh);
        return fmt::format("the link {} cannot be put in place: {}", link.string(), reason(error));
    }
    syncFolder(link.parent_path());
    return std::nullopt;
}

/// Writes `text` to `file` through a temporary file and one rename.
std::optional<std::string> replaceFile(const fs::path& file, const std::string& text) {
    const auto fresh = file.parent_path() / ("." + file.filename().string() + "-" + Uuid::random().uuidString());
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, so that a write failing only when the buffer empties is still
        // noticed. The block then closes the stream before the rename.
        out.flush();
        if (!out) {
            fs::remove(fresh);
            return fmt::format("{} cannot be written", fresh.string());
        }
    }
    std::error_code error;
    fs::rename(fresh, file, error);
    if (error) {
        fs::remove(fresh);
        return fmt::format("{} cannot be put in place: {}", file.string(), reason(error));
    }
    return std::nullopt;
}

/// Takes write for the group and others, and the set-id and sticky bits, from every file and folder
/// of `top` and from `top` itself; links are left as they are (their modes mean nothing).
std::optional<std::string> narrowModes(const fs::path& top) {
    constexpr mode_t widening = S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX;
    auto narrow = [](const fs::path& path) -> std::optional<std::string> {
        struct stat facts {};
        if (::lstat(path.c_str(), &facts) != 0) {
            return fmt::format("{} cannot be read: {}", path.string(), std::strerror(errno));
        }
        // `chmod` follows links, so without this test a link's own mode could lead to a change of
        // its target, possibly outside `top`.
        if (S_ISLNK(facts.st_mode) || (facts.st_mode & widening) == 0) {
            return std::nullopt;
        }
        // The mask 07777 drops the file type bits. Modes 0775 and 04755 both become 0755; no
        // permission is ever added.
        if (::chmod(path.c_str(), facts.st_mode & 07777 & ~widening) != 0) {
            return fmt::format("{} cannot lose the write of its group and others: {}", path.string(),
                               std::strerror(errno));
        }
        return std::nullopt;
    };
    // The walk below yields only what lies inside `top`, so `top` itself is handled first.
    if (auto failed = narrow(top)) {
        return failed;
    }
    std::error_code error;
    // The iterator does not descend into linked folders, so the walk stays within `top`. An error
    // also ends the loop, and the test after it tells that from a finished walk.
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
        if (auto failed = narrow(it->path())) {
            return failed;
        }
    }
    if (error) {
        return fmt::format("{} cannot be walked: {}", top.string(), reason(error));
    }
    return std::nullopt;
}

} // namespace

std::optional<InstallTree::ManifestFacts> InstallTree::newerCurrent(std::string_view identifier,
                                                                    const AppVersion& version) const {
    auto facts = readManifest(current() / "share" / "orvane" / "orvane-manifest.json");
    // An equal version gives none, as the comparison is strict. Without a `current` link the facts
    // are empty, which ends here too.
    if (!facts.identifier || *facts.identifier != identifier || !facts.version || !(*facts.version > version)) {
        return std::nullopt;
    }
    return facts;
}

InstallTree::InstallTree(fs::path root, fs::path binFolder, fs::path applicationsFolder)
    : root_(std::move(root)), bin_(std::move(binFolder)), applications_(std::move(applicationsFolder)) {}

InstallTree InstallTree::ofThisUser() {
    const fs::path home = homeFolder().value_or("/");
    const char* data = std::getenv("XDG_DATA_HOME");
    // The base directory specification: a relative value is invalid and ignored.
    const fs::path dataFolder = data && *data == '/' ? fs::path(data) : home / ".local" / "share";
    // With XDG_DATA_HOME=/srv/data the root is /srv/data/orvane and the desktop file goes to
    // /srv/data/applications, while the launcher link stays below the home folder.
    return InstallTree(dataFolder / "orvane", home / ".local" / "bin", dataFolder / "applications");
}

// `commit` uses this name for both the folder and the link's target. Builds 2 and 3 of 0.1.1 get
// separate folders, 0.1.1-2 and 0.1.1-3.
std::string InstallTree::folderName(const AppVersion& version) {
    return fmt::format("{}-{}", version.marketing.description(), version.build);
}

std::expected<fs::path, std::string> InstallTree::makeStaging() const {
    std::error_code error;
    fs::create_directories(versions(), error);
    if (error) {
        return std::unexpected(fmt::format("{} cannot be made: {}", versions().string(), reason(error)));
    }
    for (const auto& entry : fs::directory_iterator(versions(), error)) {
        // This takes any staging folder, including one an earlier call returned, so only the
        // latest one can be in use.
        if (entry.path().filename().string().starts_with(".staging-")) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
    const auto staging = versions() / (".staging-" + Uuid::random().uuidString());
    // `mkdir` fails on an existing name, so the folder is new, and no other user can enter it
    // while it is filled.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        return std::unexpected(fmt::format("{} cannot be made: {}", staging.string(), std::strerror(errno)));
    }
    return staging;
}

std::optional<std::string> InstallTree::commit(const fs::path& staging, const AppVersion& version) const {
    // Narrowed before the flush, so the changed modes reach the disk along with the files.
    if (auto failed = narrowModes(staging)) {
        return failed;
    }
    if (!syncFileSystem(staging)) {
        return fmt::format("the unpacked files in {} cannot be flushed to the disk", staging.string());
    }
    const auto folder = versions() / folderName(version);
    std::error_code error;
    // `symlink_status` also counts a dangling link as present. A filled folder has to move away
    // because a rename cannot replace it.
    if (fs::exists(fs::symlink_status(folder, error))) {
        // An earlier install of this version that never became current: it makes way.
        const auto old = versions() / (".staging-" + Uuid::random().uuidString());
        // Under a staging name, whatever an interrupted removal leaves behind is cleared by the
        // next `makeStaging`.
        fs::rename(folder, old, error);
        if (error) {
            return fmt::format("{} cannot make way: {}", folder.string(), reason(error));
        }
        fs::remove_all(old, error);
    }
    // Staging lies below `versions()`, like its new place, so one rename is enough. After it the
    // path `staging` is gone, though `current` still names the earlier version until the swap.
    fs::rename(staging, folder, error);
    if (error) {
        return fmt::format("{} cannot become {}: {}", staging.string(), folder.string(), reason(error));
    }
    syncFolder(versions());
    // The target is relative, such as versions/0.1.1-2, and is resolved from the root where the
    // link lies.
    if (auto failed = swapLink(current(), fs::path("versions") / folderName(version))) {
        return failed;
    }
    // The swap is done by now, so the text says which version is current before it says what
    // failed.
    if (auto failed = placeLauncher()) {
        return fmt::format("{} is current, but {}", folderName(version), *failed);
    }
    return std::nullopt;
}

std::optional<std::string> InstallTree::placeLauncher() const {
    std::error_code error;
    fs::create_directories(bin_, error);
    if (error) {
        return fmt::format("{} cannot be made: {}", bin_.string(), reason(error));
    }
    std::error_code unread;
    // An unreadable link gives an empty path, so a missing launcher or a plain file there is
    // replaced. The target runs through `current`, so a correct link stays right across updates.
    if (fs::read_symlink(launcher(), unread) != program()) {
        if (auto failed = swapLink(launcher(), program())) {
            return failed;
        }
    }
    const auto exec = desktopEntry::execValue({program().string()});
    const auto settings = desktopEntry::execValue({program().string(), "--settings"});
    const auto quit = desktopEntry::execValue({program().string(), "--quit"});
    if (!exec || !settings || !quit) {
        return fmt::format("{} cannot be named in a desktop file", program().string());
    }
    fs::create_directories(applications_, error);
    if (error) {
        return fmt::format("{} cannot be made: {}", applications_.string(), reason(error));
    }
    // The icon goes first, so the desktop file names only an icon that is there; one that cannot be
    // placed leaves the program installed and its desktop file without an icon.
    const auto icon = placeIcon();
    // An error and a plain false both mean no icon; only true adds the line.
    const bool hasIcon = icon.has_value() && *icon;
    // The line brings its own line break, so without an icon the text has no blank line in its
    // place. `icon_` is set whenever `placeIcon` returned true.
    const std::string iconLine = hasIcon ? "Icon=" + desktopEntry::escapeString(icon_->name) + "\n" : std::string();
    // The launcher's actions reach the running copy (see `orvane --help`); their names are the
    // program menu's items.
    const auto text = fmt::format("[Desktop Entry]\nType=Application\nName=Orvane\n"
                                  "Comment=Use this machine as an extra display for another computer\n"
                                  "Exec={}\n{}Terminal=false\nCategories=Utility;\nActions=Settings;Quit;\n"
                                  "\n[Desktop Action Settings]\nName=Settings…\nExec={}\n"
                                  "\n[Desktop Action Quit]\nName=Quit Orvane\nExec={}\n",
                                  *exec, iconLine, *settings, *quit);
    return replaceFile(desktopFile(), text);
}

std::expected<bool, std::string> InstallTree::placeIcon() const {
    if (!icon_ || icon_->drawing.empty()) {
        return false;
    }
    const std::string& name = icon_->name;
    // The name becomes part of a path below the icon theme; a slash, as in "../x", would lead out
    // of its folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return std::unexpected(fmt::format("the icon's name \"{}\" is not a file name", name));
    }
    const auto place = [](const fs::path& folder, const fs::path& file,
                          const std::string& bytes) -> std::optional<std::string> {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return fmt::format("{} cannot be made: {}", folder.string(), reason(error));
        }
        return replaceFile(folder / file, bytes);
    };
    // The drawing goes first because sizes that yield no picture rely on it.
    if (auto failed = place(iconTheme() / "scalable" / "apps", name + ".svg", icon_->drawing)) {
        return std::unexpected(*failed);
    }
    if (!icon_->render) {
        return true;
    }
    // Side 48 goes to 48x48/apps; zero or a negative side is skipped without calling `render`.
    for (const int side : icon_->sizes) {
        // A size the drawing cannot be rendered at is left to the scalable icon.
        const auto picture = side > 0 ? icon_->render(side) : std::nullopt;
        if (!picture) {
            continue;
        }
        // A picture that cannot be written, unlike one that cannot be rendered, ends the work with
        // an error. The desktop file then names no icon, though files placed before it stay.
        if (auto failed = place(iconTheme() / fmt::format("{0}x{0}", side) / "apps", name + ".png", *picture)) {
            return std::unexpected(*failed);
        }
    }
    return true;
}

} // namespace ov::updates
